#pragma once

// A decoded picture, whatever file it came from: indexed pixels with their
// palette, or 8-bit red, green and blue per pixel; and what the file was.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/error.hpp"

namespace zozo::logo {

// What a file's first bytes say it is.
enum class PictureFormat : std::uint8_t { Unknown, Bmp, Png, Jpeg, Gif, Tiff, Webp };

// How the file stores its pixels.
enum class PixelKind : std::uint8_t {
    Palette,    // indices into a palette (BMP 1-8 bits, PNG colour type 3)
    Grey,       // PNG colour type 0
    GreyAlpha,  // PNG colour type 4
    Rgb,        // PNG colour type 2; BMP 16, 24, 32 bits without alpha
    Rgba,       // PNG colour type 6; BMP 16, 32 bits with an alpha mask
};

// BMP compression methods, as the information header numbers them.
enum class BmpCompression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3, AlphaBitFields = 6 };

// What a file is, as far as its header tells: enough for the picture line of
// a listing ("PNG RGB", "BMP 8-bit RLE8").
struct PictureSource {
    PictureFormat format = PictureFormat::Unknown;
    PixelKind kind = PixelKind::Palette;
    std::uint8_t bits = 0;  // BMP: bits per pixel; PNG: bits per sample (1-16)
    BmpCompression compression = BmpCompression::None;  // BMP only
    std::uint32_t header_size = 0;                      // BMP information header: 12, 40, 52, 56, 108, 124
    bool interlaced = false;                            // PNG only
    bool top_down = false;                              // BMP only
};

// 8-bit red, green, blue.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A picture's size and source, read from its header before any pixel.
struct PictureHeader {
    PictureSource source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Picture {
    PictureSource source;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Indexed: `index` holds one palette index per pixel, rows from the top;
    // `palette` the file's entries (alpha, if any, composed over black); an
    // index past its end stands for black. `index_values` is the number of
    // values an index can take (2 to the bits per pixel).
    // True colour: `rgb` holds red, green, blue per pixel, rows from the top.
    bool indexed = false;
    std::vector<Rgb> palette;
    std::size_t index_values = 0;
    std::vector<std::uint8_t> index;
    std::vector<std::uint8_t> rgb;

    std::size_t pixels() const { return std::size_t{width} * height; }
    // The colour of pixel `i` (row * width + column).
    Rgb colour(std::size_t i) const {
        if (!indexed) return {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        const std::uint8_t v = index[i];
        return v < palette.size() ? palette[v] : Rgb{};
    }
};

// Largest picture the readers decode: more than `max_side` pixels in either
// direction, or more than `max_pixels` in all, is refused from the header.
struct PictureLimits {
    std::uint32_t max_side = 16384;
    std::uint64_t max_pixels = 64'000'000;
};

// Why a picture cannot become a logo. Carries facts only; the caller words
// them. `format`, `width` and `height` are set as far as they are known.
class PictureError : public zozo::Error {
public:
    enum class Kind : std::uint8_t {
        UnknownFormat,      // the first bytes are no picture format known
        OtherFormat,        // a JPEG, GIF, TIFF or WebP file (`format`)
        CutShort,           // the file ends inside `part`
        HeaderSize,         // BMP information header of `value` bytes
        Planes,             // BMP with `value` colour planes
        BitsPerPixel,       // BMP with `value` bits per pixel
        Compression,        // BMP compression method `value` not usable at `bits` bits per pixel
        BitMasks,           // BMP bit masks that overlap, have gaps or lie outside the pixel
        PixelOffset,        // BMP pixel data offset `value` inside the headers
        BadSize,            // width or height zero (or a negative width)
        TooLarge,           // more than PictureLimits allow
        PngDamaged,         // `damage` says what; `value` is lodepng's error number
        TooManyEntries,     // custom palette: the picture uses `value` palette entries
        DoesNotFit,         // larger than 640 x 480, and not to be scaled
        WidthNotMultipleOf8,  // `value`: the width it would be padded to
    };
    // The part of the file a CutShort concerns.
    enum class Part : std::uint8_t { None, Header, Palette, BitMasks, PixelData };
    // What is wrong in a damaged PNG.
    enum class Damage : std::uint8_t {
        None,
        Checksum,     // a chunk's CRC or the zlib data's Adler-32 is wrong
        PixelData,    // the compressed pixel data does not inflate to the rows the header implies
        Header,       // IHDR: colour type, bit depth or a method that does not exist
        Chunks,       // a chunk of the wrong size, in the wrong place or unknown and critical; no PLTE
        Other,
    };

    PictureError(Kind kind, PictureFormat format, std::uint32_t width = 0, std::uint32_t height = 0,
                 std::int64_t value = 0, Part part = Part::None, Damage damage = Damage::None, std::uint16_t bits = 0)
        : kind_(kind), part_(part), damage_(damage), format_(format), width_(width), height_(height), value_(value),
          bits_(bits) {}

    // The kind's name as in this enum, for logs and test failures.
    const char* what() const noexcept override;

    Kind kind() const noexcept { return kind_; }
    Part part() const noexcept { return part_; }
    Damage damage() const noexcept { return damage_; }
    PictureFormat format() const noexcept { return format_; }
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    std::int64_t value() const noexcept { return value_; }
    // BMP: the bits per pixel, where a Compression refusal depends on them.
    std::uint16_t bits() const noexcept { return bits_; }

private:
    Kind kind_;
    Part part_;
    Damage damage_;
    PictureFormat format_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::int64_t value_;
    std::uint16_t bits_;
};

// For the readers: a width or height of 0 is BadSize, a size over the limits
// TooLarge.
void check_picture_size(PictureFormat format, std::uint64_t width, std::uint64_t height, const PictureLimits& limits);

// What the first bytes of a file say it is.
PictureFormat sniff_picture(const std::uint8_t* bytes, std::size_t size);

// The header of a BMP or PNG file; checks the limits. Anything else, and a
// header that is damaged or cut short, throws PictureError.
PictureHeader read_picture_header(const std::uint8_t* bytes, std::size_t size,
                                  const PictureLimits& limits = {});

// The whole picture; throws PictureError as read_picture_header does, and
// for damaged pixel data.
Picture read_picture(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits = {});

}  // namespace zozo::logo
