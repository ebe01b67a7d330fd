#include "logo/convert.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/failure.hpp"

namespace zozo::logo {

namespace {

// Pixel data is read in chunks of this size; a group of 4 bytes (8 pixels)
// never straddles two chunks.
constexpr std::size_t read_chunk_size = 61440;
static_assert(read_chunk_size % 4 == 0);

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_fixed_part = bmp_file_header_size + 4;  // up to the information header's size field
constexpr std::size_t bmp_largest_header = bmp_file_header_size + 124;

// The video DAC register each colour value uses in a 16-colour VGA mode.
constexpr std::array<std::uint8_t, palette_entries> dac_registers = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// For each BMP pixel value, the colour value stored in the planes.
using ColourMap = std::array<std::uint8_t, palette_entries>;

// What the converter takes from the BMP headers, all of it checked.
struct BmpLayout {
    std::uint32_t palette_offset = 0;
    std::size_t palette_entries_stored = 0;
    std::uint32_t pixel_offset = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bits_per_pixel = 0;
};

[[noreturn]] void invalid_bmp(std::string detail) {
    throw Failure("Invalid BMP file", ExitCode::InvalidInput, std::move(detail));
}

// Reads exactly `count` bytes at `pos`; false if the file ends first.
bool read_all(ImageSource& file, std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    return file.read_at(pos, dest, count) == count;
}

// Reads and checks the BMP file header and information header.
BmpLayout read_bmp_header(ImageSource& bmp) {
    std::array<std::uint8_t, bmp_largest_header> h{};
    const std::size_t got = bmp.read_at(0, h.data(), bmp_fixed_part);
    if (got < 2 || h[0] != 'B' || h[1] != 'M') invalid_bmp("The file does not start with \"BM\"");
    if (got < bmp_fixed_part) invalid_bmp("File cut short in its header");
    const std::uint32_t header_size = get_u32le(h.data() + 14);
    if (header_size != 40 && header_size != 108 && header_size != 124)
        invalid_bmp("Information header of " + std::to_string(header_size) +
                    " bytes: only 40, 108 and 124 are supported");
    if (!read_all(bmp, bmp_fixed_part, h.data() + bmp_fixed_part, header_size - 4))
        invalid_bmp("File cut short in its header");

    const auto width = static_cast<std::int32_t>(get_u32le(h.data() + 18));
    const auto height = static_cast<std::int32_t>(get_u32le(h.data() + 22));
    const std::uint16_t planes = get_u16le(h.data() + 26);
    const std::uint16_t bits_per_pixel = get_u16le(h.data() + 28);
    const std::uint32_t compression = get_u32le(h.data() + 30);
    const std::uint32_t colours_used = get_u32le(h.data() + 46);

    if (bits_per_pixel != 4)
        invalid_bmp(std::to_string(bits_per_pixel) + " bits per pixel: only 4-bit (16-colour) pictures are supported");
    if (compression != 0)
        invalid_bmp("Compression method " + std::to_string(compression) +
                    ": only uncompressed pictures are supported");
    if (planes != 1) invalid_bmp(std::to_string(planes) + " colour planes: there must be 1");
    if (height < 0) invalid_bmp("Rows stored top-down: only bottom-up pictures are supported");
    if (width < 8 || width > screen_width || width % 8 != 0)
        invalid_bmp("Width " + std::to_string(width) + ": it must be a multiple of 8 from 8 to 640");
    if (height < 1 || height > screen_height)
        invalid_bmp("Height " + std::to_string(height) + ": it must be from 1 to 480");

    BmpLayout layout;
    layout.width = static_cast<std::uint16_t>(width);
    layout.height = static_cast<std::uint16_t>(height);
    layout.bits_per_pixel = bits_per_pixel;
    // The palette follows the information header, whatever its size, and ends
    // where the pixel data begins. A colours-used count of 0 means all 16; a
    // count above 16 cannot concern a 4-bit picture and is ignored.
    layout.palette_offset = static_cast<std::uint32_t>(bmp_file_header_size + header_size);
    layout.pixel_offset = get_u32le(h.data() + 10);
    if (layout.pixel_offset < layout.palette_offset)
        invalid_bmp("Pixel data offset " + std::to_string(layout.pixel_offset) + " lies inside the headers");
    std::size_t stored = std::min<std::size_t>(palette_entries, (layout.pixel_offset - layout.palette_offset) / 4);
    if (colours_used != 0) stored = std::min<std::size_t>(stored, colours_used);
    layout.palette_entries_stored = stored;
    return layout;
}

// Number of palette entries to match: 2 to the power of the bits per pixel, at most 16.
std::size_t entries_to_match(std::uint16_t bits_per_pixel) {
    return bits_per_pixel >= 4 ? palette_entries : std::size_t{1} << bits_per_pixel;
}

unsigned distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// Maps each of the first `count` BMP palette entries (blue, green, red, 0) to
// the nearest reference colour, by the sum of the component distances; a tie
// goes to the lowest colour value. The other entries keep their own value.
ColourMap match_colours(const std::uint8_t* palette, std::size_t count) {
    ColourMap map;
    std::iota(map.begin(), map.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = palette + 4 * i;
        unsigned best = 0xFFFF;
        for (std::size_t j = 0; j < palette_entries; ++j) {
            const auto& ref = reference_palette[j];
            unsigned d = distance(entry[0], ref[0]) + distance(entry[1], ref[1]) + distance(entry[2], ref[2]);
            if (d < best) {
                best = d;
                map[i] = static_cast<std::uint8_t>(j);
            }
        }
    }
    return map;
}

// The PgxPalette byte image: count 16, then per colour value its DAC register
// and the BMP colour at 6 bits per component (red, green, blue).
std::array<std::uint8_t, PgxImage::palette_size> make_pgx_palette(const std::uint8_t* palette, bool with_colours) {
    std::array<std::uint8_t, PgxImage::palette_size> image{};
    put_u16le(image.data(), palette_entries);
    for (std::size_t i = 0; i < palette_entries; ++i) {
        std::uint8_t* entry = image.data() + 2 + 4 * i;
        entry[0] = dac_registers[i];
        if (with_colours) {
            entry[1] = static_cast<std::uint8_t>(palette[4 * i + 2] >> 2);
            entry[2] = static_cast<std::uint8_t>(palette[4 * i + 1] >> 2);
            entry[3] = static_cast<std::uint8_t>(palette[4 * i] >> 2);
        }
    }
    return image;
}

}  // namespace

PgxImage convert_bmp_to_pgx(ImageSource& bmp, const LogoPlacement& placement) {
    const bool x_given = placement.x < screen_width;
    const bool y_given = placement.y < screen_height;

    // Headers and palette; everything is checked before a pixel is used.
    const BmpLayout layout = read_bmp_header(bmp);
    // Zero-filled, so palette entries that the file lacks are black.
    std::array<std::uint8_t, 4 * palette_entries> palette{};
    if (!read_all(bmp, layout.palette_offset, palette.data(), layout.palette_entries_stored * 4))
        invalid_bmp("File cut short in its palette");

    // Colours.
    ColourMap colour_map;
    std::iota(colour_map.begin(), colour_map.end(), std::uint8_t{0});
    if (!placement.custom_palette) colour_map = match_colours(palette.data(), entries_to_match(layout.bits_per_pixel));

    // Geometry.
    PgxImage pgx;
    pgx.width = layout.width;
    pgx.height = layout.height;
    pgx.left = static_cast<std::uint16_t>(x_given ? placement.x : (screen_width - pgx.width) / 2);
    pgx.top = static_cast<std::uint16_t>(y_given ? placement.y : (screen_height - pgx.height) / 2);
    if (placement.custom_palette) pgx.palette = make_pgx_palette(palette.data(), true);
    const std::size_t bytes_per_row = pgx.bytes_per_row();
    const std::size_t plane_size = pgx.plane_size();
    for (auto& plane : pgx.planes) plane.resize(plane_size);

    // Pixels. A file row holds width / 2 bytes, a multiple of 4 since the width
    // is a multiple of 8, so the rows carry no padding and follow each other.
    // The first file row is the picture's bottom row.
    std::vector<std::uint8_t> chunk(std::min(read_chunk_size, plane_size * 4));
    std::uint64_t next = layout.pixel_offset;
    std::size_t unread = plane_size * 4;
    std::size_t chunk_size = 0;
    std::size_t pos = 0;
    for (std::size_t file_row = 0; file_row < pgx.height; ++file_row) {
        std::size_t out = (pgx.height - 1 - file_row) * bytes_per_row;
        for (std::size_t group = 0; group < bytes_per_row; ++group, ++out) {
            if (pos == chunk_size) {
                chunk_size = std::min(unread, read_chunk_size);
                if (!read_all(bmp, next, chunk.data(), chunk_size)) invalid_bmp("File cut short in its pixel data");
                next += chunk_size;
                unread -= chunk_size;
                pos = 0;
            }
            // 8 pixels, the high nibble of the first byte leftmost.
            std::uint32_t pixels = static_cast<std::uint32_t>(chunk[pos]) << 24 |
                                   static_cast<std::uint32_t>(chunk[pos + 1]) << 16 |
                                   static_cast<std::uint32_t>(chunk[pos + 2]) << 8 | chunk[pos + 3];
            pos += 4;
            std::uint8_t bits[4] = {};
            for (int i = 0; i < 8; ++i, pixels <<= 4) {
                const std::uint8_t value = colour_map[pixels >> 28];
                for (int k = 0; k < 4; ++k)
                    bits[k] = static_cast<std::uint8_t>(bits[k] << 1 | ((value >> k) & 1));
            }
            for (int k = 0; k < 4; ++k) pgx.planes[k][out] = bits[k];
        }
    }
    return pgx;
}

}  // namespace zozo::logo
