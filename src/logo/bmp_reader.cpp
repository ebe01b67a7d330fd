#include "logo/bmp_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "core/bytes.hpp"

namespace zozo::logo {

namespace {

using Kind = PictureError::Kind;
using Part = PictureError::Part;

constexpr std::size_t file_header_size = 14;
constexpr std::size_t fixed_part = file_header_size + 4;  // up to the information header's size field

// One colour channel of a 16- or 32-bit pixel.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = static_cast<unsigned>(std::countr_zero(m));
        bits = static_cast<unsigned>(std::popcount(m));
    }
    bool contiguous() const { return mask == 0 || (mask >> shift) == (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1); }
    // The channel's value scaled to 0-255, rounded.
    std::uint8_t value(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint64_t top = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
    }
};

// Everything decoding needs, taken from the headers and checked.
struct Layout {
    PictureHeader header;
    std::int32_t raw_height = 0;
    std::uint32_t pixel_offset = 0;
    std::uint32_t palette_offset = 0;
    std::size_t palette_count = 0;  // entries the file holds
    std::size_t entry_size = 4;     // 3 for OS/2 12-byte headers
    std::array<Channel, 4> channels;  // red, green, blue, alpha for 16 and 32 bits

    unsigned bits() const { return header.source.bits; }
    std::uint32_t width() const { return header.width; }
    std::uint32_t rows() const { return header.height; }
    bool top_down() const { return header.source.top_down; }
    std::size_t row_size() const { return (std::size_t{width()} * bits() + 31) / 32 * 4; }
    // The picture row (0 = top) that file row `r` holds.
    std::size_t picture_row(std::size_t r) const { return top_down() ? r : rows() - 1 - r; }
};

[[noreturn]] void fail(Kind kind, std::int64_t value = 0, Part part = Part::None, std::uint32_t width = 0,
                       std::uint32_t height = 0) {
    throw PictureError(kind, PictureFormat::Bmp, width, height, value, part);
}

// A compression method that pictures of `bits` bits per pixel cannot use.
[[noreturn]] void fail_compression(std::uint32_t compression, std::uint16_t bits) {
    throw PictureError(Kind::Compression, PictureFormat::Bmp, 0, 0, compression, Part::None,
                       PictureError::Damage::None, bits);
}

bool palette_depth(unsigned bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

Layout read_layout(const std::uint8_t* p, std::size_t size, const PictureLimits& limits) {
    if (size < fixed_part) fail(Kind::CutShort, 0, Part::Header);
    const std::uint32_t header_size = get_u32le(p + 14);
    if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 &&
        header_size != 124)
        fail(Kind::HeaderSize, header_size);
    if (size < file_header_size + header_size) fail(Kind::CutShort, 0, Part::Header);

    Layout layout;
    PictureSource& source = layout.header.source;
    source.format = PictureFormat::Bmp;
    source.header_size = header_size;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    if (header_size == 12) {  // OS/2: 16-bit fields, rows bottom-up
        width = get_u16le(p + 18);
        height = get_u16le(p + 20);
        planes = get_u16le(p + 22);
        bits = get_u16le(p + 24);
        layout.entry_size = 3;
    } else {
        width = static_cast<std::int32_t>(get_u32le(p + 18));
        layout.raw_height = static_cast<std::int32_t>(get_u32le(p + 22));
        height = layout.raw_height;
        planes = get_u16le(p + 26);
        bits = get_u16le(p + 28);
        compression = get_u32le(p + 30);
        colours_used = get_u32le(p + 46);
    }
    if (planes != 1) fail(Kind::Planes, planes);
    if (!palette_depth(bits) && bits != 16 && bits != 24 && bits != 32) fail(Kind::BitsPerPixel, bits);
    source.bits = static_cast<std::uint8_t>(bits);

    // Which compression each depth may use.
    const auto method = static_cast<BmpCompression>(compression);
    const bool usable = method == BmpCompression::None ||
                        (method == BmpCompression::Rle8 && bits == 8) ||
                        (method == BmpCompression::Rle4 && bits == 4) ||
                        ((method == BmpCompression::BitFields || method == BmpCompression::AlphaBitFields) &&
                         (bits == 16 || bits == 32));
    if (!usable) fail_compression(compression, bits);
    source.compression = method;

    // A negative height stores the rows from the top down.
    source.top_down = height < 0;
    const std::int64_t rows = height < 0 ? -height : height;
    if (width < 0) fail(Kind::BadSize, 0, Part::None, 0, static_cast<std::uint32_t>(std::min<std::int64_t>(rows, 0xFFFFFFFF)));
    check_picture_size(PictureFormat::Bmp, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(rows), limits);
    layout.header.width = static_cast<std::uint32_t>(width);
    layout.header.height = static_cast<std::uint32_t>(rows);

    // Bit masks: inside the larger headers, after the 40-byte one.
    std::size_t masks_after_header = 0;
    if (method == BmpCompression::BitFields || method == BmpCompression::AlphaBitFields) {
        std::array<std::uint32_t, 4> masks{};
        const std::size_t count = method == BmpCompression::AlphaBitFields || header_size >= 56 ? 4 : 3;
        const std::size_t at = file_header_size + 40;
        if (header_size == 40) {
            masks_after_header = 4 * count;
            if (size < at + masks_after_header) fail(Kind::CutShort, 0, Part::BitMasks);
        } else if (header_size < 40 + 4 * count) {
            fail_compression(compression, bits);  // a 52-byte header has no alpha mask to give
        }
        for (std::size_t i = 0; i < count; ++i) masks[i] = get_u32le(p + at + 4 * i);
        std::uint32_t seen = 0;
        const std::uint64_t limit = bits == 32 ? 0x100000000ull : 1ull << bits;
        for (std::size_t i = 0; i < 4; ++i) {
            const Channel c(masks[i]);
            if (!c.contiguous() || (seen & masks[i]) != 0 || masks[i] >= limit) fail(Kind::BitMasks);
            seen |= masks[i];
            layout.channels[i] = c;
        }
    } else if (bits == 16) {
        layout.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
    } else if (bits == 32) {
        layout.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel()};
    }
    source.kind = palette_depth(bits) ? PixelKind::Palette
                  : layout.channels[3].mask != 0 ? PixelKind::Rgba
                                                 : PixelKind::Rgb;

    // The palette follows the headers, whatever their size, and ends where
    // the pixel data begins. A colours-used count of 0 means all the
    // picture's pixel values; a larger count cannot concern it and is ignored.
    layout.palette_offset = static_cast<std::uint32_t>(file_header_size + header_size + masks_after_header);
    layout.pixel_offset = get_u32le(p + 10);
    if (layout.pixel_offset < layout.palette_offset) fail(Kind::PixelOffset, layout.pixel_offset);
    if (palette_depth(bits)) {
        std::size_t count = std::min<std::size_t>(std::size_t{1} << bits,
                                                  (layout.pixel_offset - layout.palette_offset) / layout.entry_size);
        if (colours_used != 0) count = std::min<std::size_t>(count, colours_used);
        layout.palette_count = count;
        if (size < layout.palette_offset + count * layout.entry_size) fail(Kind::CutShort, 0, Part::Palette);
    }
    return layout;
}

// Uncompressed palette pixels: the index of each, rows from the top.
void read_indices(const std::uint8_t* p, std::size_t size, const Layout& layout, std::vector<std::uint8_t>& out) {
    const std::size_t row_size = layout.row_size();
    if (layout.pixel_offset > size || (size - layout.pixel_offset) / row_size < layout.rows())
        fail(Kind::CutShort, 0, Part::PixelData);
    const unsigned bits = layout.bits();
    const unsigned mask = (1u << bits) - 1;
    // Within a byte the leftmost pixel takes the highest bits.
    for (std::size_t r = 0; r < layout.rows(); ++r) {
        const std::uint8_t* in = p + layout.pixel_offset + r * row_size;
        std::uint8_t* row = out.data() + layout.picture_row(r) * layout.width();
        for (std::size_t x = 0; x < layout.width(); ++x) {
            const std::size_t bit = x * bits;
            row[x] = static_cast<std::uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
}

// RLE8 and RLE4 pixels. Each code is two bytes: a count of n > 0 repeats
// the second byte's value (RLE4: its two nibbles in turn) n times; a count
// of 0 is followed by 0 (end of row), 1 (end of picture), 2 (a move right
// and up by the next two bytes) or n >= 3 (n literal pixels, padded to a
// 16-bit boundary).
void read_rle(const std::uint8_t* p, std::size_t size, const Layout& layout, std::vector<std::uint8_t>& out) {
    const bool four = layout.header.source.compression == BmpCompression::Rle4;
    if (layout.pixel_offset > size) fail(Kind::CutShort, 0, Part::PixelData);
    const std::uint8_t* data = p + layout.pixel_offset;
    const std::size_t length = size - layout.pixel_offset;
    const std::size_t width = layout.width();
    const std::size_t rows = layout.rows();
    std::size_t at = 0;
    std::size_t x = 0;
    std::size_t r = 0;  // file row
    auto put = [&](std::uint8_t value) {
        if (x < width) out[layout.picture_row(r) * width + x] = value;
        ++x;
    };
    while (r < rows) {
        if (length - at < 2) fail(Kind::CutShort, 0, Part::PixelData);
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < width; ++i)
                put(four ? static_cast<std::uint8_t>(i % 2 ? code & 0x0F : code >> 4) : code);
            continue;
        }
        if (code == 0) {  // end of row
            x = 0;
            ++r;
        } else if (code == 1) {  // end of picture
            break;
        } else if (code == 2) {  // move
            if (length - at < 2) fail(Kind::CutShort, 0, Part::PixelData);
            x += data[at];
            r += data[at + 1];
            at += 2;
        } else {  // literal pixels
            const std::size_t bytes = four ? (code + 1u) / 2 : code;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (length - at < padded) fail(Kind::CutShort, 0, Part::PixelData);
            for (unsigned i = 0; i < code && x < width; ++i) {
                const std::uint8_t b = data[at + (four ? i / 2 : i)];
                put(four ? static_cast<std::uint8_t>(i % 2 ? b & 0x0F : b >> 4) : b);
            }
            at += padded;
        }
    }
}

// 16-, 24- and 32-bit pixels as red, green, blue; alpha composed over black.
void read_true_colour(const std::uint8_t* p, std::size_t size, const Layout& layout, std::vector<std::uint8_t>& out) {
    const std::size_t row_size = layout.row_size();
    if (layout.pixel_offset > size || (size - layout.pixel_offset) / row_size < layout.rows())
        fail(Kind::CutShort, 0, Part::PixelData);
    const unsigned bytes = layout.bits() / 8;
    auto pixel_at = [&](const std::uint8_t* in) -> std::uint32_t {
        if (bytes == 2) return get_u16le(in);
        if (bytes == 3) return in[0] | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16;
        return get_u32le(in);
    };
    const Channel& alpha = layout.channels[3];
    bool use_alpha = false;
    if (alpha.mask != 0) {
        for (std::size_t r = 0; r < layout.rows() && !use_alpha; ++r) {
            const std::uint8_t* in = p + layout.pixel_offset + r * row_size;
            for (std::size_t x = 0; x < layout.width(); ++x)
                if ((pixel_at(in + x * bytes) & alpha.mask) != 0) {
                    use_alpha = true;
                    break;
                }
        }
    }
    for (std::size_t r = 0; r < layout.rows(); ++r) {
        const std::uint8_t* in = p + layout.pixel_offset + r * row_size;
        std::uint8_t* row = out.data() + layout.picture_row(r) * layout.width() * 3;
        for (std::size_t x = 0; x < layout.width(); ++x) {
            std::uint8_t c[3];
            if (bytes == 3) {
                c[0] = in[3 * x + 2];
                c[1] = in[3 * x + 1];
                c[2] = in[3 * x];
            } else {
                const std::uint32_t v = pixel_at(in + x * bytes);
                for (int k = 0; k < 3; ++k) c[k] = layout.channels[k].value(v);
                if (use_alpha) {
                    const unsigned a = alpha.value(v);
                    for (auto& ck : c) ck = static_cast<std::uint8_t>((ck * a + 127) / 255);
                }
            }
            std::copy(c, c + 3, row + 3 * x);
        }
    }
}

}  // namespace

PictureHeader read_bmp_header(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    return read_layout(bytes, size, limits).header;
}

Picture read_bmp(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    const Layout layout = read_layout(bytes, size, limits);
    Picture picture;
    picture.source = layout.header.source;
    picture.width = layout.width();
    picture.height = layout.rows();
    if (palette_depth(layout.bits())) {
        picture.indexed = true;
        picture.index_values = std::size_t{1} << layout.bits();
        for (std::size_t i = 0; i < layout.palette_count; ++i) {
            const std::uint8_t* e = bytes + layout.palette_offset + i * layout.entry_size;  // blue, green, red
            picture.palette.push_back({e[2], e[1], e[0]});
        }
        picture.index.assign(picture.pixels(), 0);
        if (layout.header.source.compression == BmpCompression::None)
            read_indices(bytes, size, layout, picture.index);
        else
            read_rle(bytes, size, layout, picture.index);
    } else {
        picture.rgb.assign(picture.pixels() * 3, 0);
        read_true_colour(bytes, size, layout, picture.rgb);
    }
    return picture;
}

}  // namespace zozo::logo
