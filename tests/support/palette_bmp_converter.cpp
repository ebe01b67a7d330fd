#include "support/palette_bmp_converter.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"

namespace zozo::test {

using logo::palette_entries;
using logo::PgxImage;
using logo::reference_palette;
using logo::screen_height;
using logo::screen_width;
using logo::LogoPlacement;

namespace {

// Pixel data is read in chunks of this size.
constexpr std::size_t read_chunk_size = 61440;

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_fixed_part = bmp_file_header_size + 4;  // up to the information header's size field
constexpr std::size_t bmp_largest_header = bmp_file_header_size + 124;
constexpr std::size_t largest_palette = 256;  // entries of an 8-bit picture

// The video DAC register each colour value uses in a 16-colour VGA mode.
constexpr std::array<std::uint8_t, palette_entries> dac_registers = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// The BMP's palette as stored (blue, green, red, reserved), zero-filled past
// the entries the file holds, so that those are black.
using BmpPalette = std::array<std::uint8_t, 4 * largest_palette>;

// What the converter takes from the BMP headers, all of it checked.
struct BmpLayout {
    std::uint32_t palette_offset = 0;
    std::size_t palette_count = 0;  // entries the file's palette holds
    std::uint32_t pixel_offset = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;          // rows
    std::uint16_t bits_per_pixel = 0;  // 1, 4 or 8
    bool top_down = false;

    // Bytes of a file row: its pixels, padded to a multiple of 4.
    std::size_t row_size() const { return (std::size_t{width} * bits_per_pixel + 31) / 32 * 4; }
    std::size_t pixel_values() const { return std::size_t{1} << bits_per_pixel; }
};

using Problem = InvalidBmp::Problem;

[[noreturn]] void invalid_bmp(Problem problem, std::int64_t value = 0) { throw PaletteBmpRefused(InvalidBmp{problem, value}); }

// Reads exactly `count` bytes at `pos`; false if the file ends first.
bool read_all(ByteSource& file, std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    return read_fully(file, pos, dest, count) == count;
}

// Reads and checks the BMP file header and information header.
BmpLayout read_bmp_header(ByteSource& bmp) {
    std::array<std::uint8_t, bmp_largest_header> h{};
    const std::size_t got = read_fully(bmp, 0, h.data(), bmp_fixed_part);
    if (got < 2 || h[0] != 'B' || h[1] != 'M') invalid_bmp(Problem::no_signature);
    if (got < bmp_fixed_part) invalid_bmp(Problem::header_cut);
    const std::uint32_t header_size = get_u32le(h.data() + 14);
    if (header_size != 40 && header_size != 108 && header_size != 124)
        invalid_bmp(Problem::header_size, header_size);
    if (!read_all(bmp, bmp_fixed_part, h.data() + bmp_fixed_part, header_size - 4))
        invalid_bmp(Problem::header_cut);

    const auto width = static_cast<std::int32_t>(get_u32le(h.data() + 18));
    const auto height = static_cast<std::int32_t>(get_u32le(h.data() + 22));
    const std::uint16_t planes = get_u16le(h.data() + 26);
    const std::uint16_t bits_per_pixel = get_u16le(h.data() + 28);
    const std::uint32_t compression = get_u32le(h.data() + 30);
    const std::uint32_t colours_used = get_u32le(h.data() + 46);

    if (bits_per_pixel != 1 && bits_per_pixel != 4 && bits_per_pixel != 8)
        invalid_bmp(Problem::bits_per_pixel, bits_per_pixel);
    if (compression != 0)
        invalid_bmp(Problem::compression, compression);
    if (planes != 1) invalid_bmp(Problem::planes, planes);
    if (width < 8 || width > screen_width || width % 8 != 0)
        invalid_bmp(Problem::width, width);
    // A negative height stores the rows from the top down.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (height < 0 && rows > screen_height)
        invalid_bmp(Problem::height_top_down, height);
    if (height >= 0 && (height < 1 || height > screen_height))
        invalid_bmp(Problem::height, height);

    BmpLayout layout;
    layout.width = static_cast<std::uint16_t>(width);
    layout.height = static_cast<std::uint16_t>(rows);
    layout.bits_per_pixel = bits_per_pixel;
    layout.top_down = height < 0;
    // The palette follows the information header, whatever its size, and ends
    // where the pixel data begins. A colours-used count of 0 means all the
    // picture's pixel values; a larger count cannot concern it and is ignored.
    layout.palette_offset = static_cast<std::uint32_t>(bmp_file_header_size + header_size);
    layout.pixel_offset = get_u32le(h.data() + 10);
    if (layout.pixel_offset < layout.palette_offset)
        invalid_bmp(Problem::pixel_offset, layout.pixel_offset);
    std::size_t count = std::min(layout.pixel_values(), std::size_t{(layout.pixel_offset - layout.palette_offset) / 4});
    if (colours_used != 0) count = std::min<std::size_t>(count, colours_used);
    layout.palette_count = count;
    return layout;
}

// The palette index of every pixel, rows from top to bottom.
std::vector<std::uint8_t> read_pixels(ByteSource& bmp, const BmpLayout& layout) {
    const std::size_t row_size = layout.row_size();
    std::vector<std::uint8_t> data(row_size * layout.height);
    for (std::size_t done = 0; done < data.size();) {
        const std::size_t n = std::min(read_chunk_size, data.size() - done);
        if (!read_all(bmp, layout.pixel_offset + std::uint64_t{done}, data.data() + done, n))
            invalid_bmp(Problem::pixels_cut);
        done += n;
    }
    // Within a byte the leftmost pixel takes the highest bits.
    const unsigned bits = layout.bits_per_pixel;
    const unsigned mask = (1u << bits) - 1;
    std::vector<std::uint8_t> pixels(std::size_t{layout.width} * layout.height);
    for (std::size_t file_row = 0; file_row < layout.height; ++file_row) {
        const std::size_t row = layout.top_down ? file_row : layout.height - 1 - file_row;
        const std::uint8_t* in = data.data() + file_row * row_size;
        std::uint8_t* out = pixels.data() + row * layout.width;
        for (std::size_t x = 0; x < layout.width; ++x) {
            const std::size_t bit = x * bits;
            out[x] = static_cast<std::uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) & mask);
        }
    }
    return pixels;
}

unsigned distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// The reference colour nearest to a BMP palette entry (blue, green, red), by
// the sum of the component distances; a tie goes to the lowest colour value.
std::uint8_t nearest_colour(const std::uint8_t* entry) {
    unsigned best = 0xFFFF;
    std::uint8_t value = 0;
    for (std::size_t j = 0; j < palette_entries; ++j) {
        const auto& ref = reference_palette[j];
        const unsigned d = distance(entry[0], ref[0]) + distance(entry[1], ref[1]) + distance(entry[2], ref[2]);
        if (d < best) {
            best = d;
            value = static_cast<std::uint8_t>(j);
        }
    }
    return value;
}

// For each pixel value, the colour value stored in the planes, or no_colour
// for a value that has none (it is not used).
using ColourMap = std::vector<std::uint8_t>;

// The custom palette's mapping: the pixel values used keep their values when
// all are below 16, else they are renumbered 0 upward in ascending order.
ColourMap custom_colour_map(const std::vector<std::uint8_t>& pixels, std::size_t pixel_values) {
    std::array<bool, largest_palette> used{};
    for (const std::uint8_t p : pixels) used[p] = true;
    std::vector<std::uint8_t> used_values;
    for (std::size_t i = 0; i < largest_palette; ++i)
        if (used[i]) used_values.push_back(static_cast<std::uint8_t>(i));
    if (used_values.size() > palette_entries)
        invalid_bmp(Problem::too_many_colours, static_cast<std::int64_t>(used_values.size()));

    ColourMap map(pixel_values, PgxImage::no_colour);
    if (used_values.empty() || used_values.back() < palette_entries) {
        for (std::size_t i = 0; i < std::min(pixel_values, palette_entries); ++i) map[i] = static_cast<std::uint8_t>(i);
    } else {
        for (std::size_t j = 0; j < used_values.size(); ++j) map[used_values[j]] = static_cast<std::uint8_t>(j);
    }
    return map;
}

// The PgxPalette byte image: count 16, then per colour value its DAC register
// and, at 6 bits per component (red, green, blue), the colour of the BMP
// palette entry mapped to it; a colour value no entry maps to is black.
std::array<std::uint8_t, PgxImage::palette_size> make_pgx_palette(const BmpPalette& palette, const ColourMap& map) {
    std::array<std::uint8_t, PgxImage::palette_size> image{};
    put_u16le(image.data(), palette_entries);
    for (std::size_t i = 0; i < palette_entries; ++i) image[2 + 4 * i] = dac_registers[i];
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (map[i] == PgxImage::no_colour) continue;
        std::uint8_t* entry = image.data() + 2 + 4 * map[i];
        entry[1] = static_cast<std::uint8_t>(palette[4 * i + 2] >> 2);
        entry[2] = static_cast<std::uint8_t>(palette[4 * i + 1] >> 2);
        entry[3] = static_cast<std::uint8_t>(palette[4 * i] >> 2);
    }
    return image;
}

}  // namespace

PgxImage convert_palette_bmp(ByteSource& bmp, const LogoPlacement& placement) {
    const bool x_given = placement.x && *placement.x < screen_width;
    const bool y_given = placement.y && *placement.y < screen_height;

    // Headers, palette and pixels; everything is checked before a pixel is used.
    const BmpLayout layout = read_bmp_header(bmp);
    BmpPalette palette{};
    if (!read_all(bmp, layout.palette_offset, palette.data(), layout.palette_count * 4))
        invalid_bmp(Problem::palette_cut);
    const std::vector<std::uint8_t> pixels = read_pixels(bmp, layout);

    // Colours.
    ColourMap colour_map(layout.pixel_values());
    if (placement.custom_palette) {
        colour_map = custom_colour_map(pixels, layout.pixel_values());
    } else {
        for (std::size_t i = 0; i < colour_map.size(); ++i) colour_map[i] = nearest_colour(&palette[4 * i]);
    }

    // Geometry.
    PgxImage pgx;
    pgx.width = layout.width;
    pgx.height = layout.height;
    pgx.left = static_cast<std::uint16_t>(x_given ? *placement.x : (screen_width - pgx.width) / 2);
    pgx.top = static_cast<std::uint16_t>(y_given ? *placement.y : (screen_height - pgx.height) / 2);
    if (placement.custom_palette) pgx.palette = make_pgx_palette(palette, colour_map);
    pgx.colour_map.assign(colour_map.begin(), colour_map.begin() + static_cast<std::ptrdiff_t>(layout.palette_count));

    // Planes: each group of 8 pixels gives one byte of each plane, the first
    // pixel in bit 7.
    const std::size_t bytes_per_row = pgx.bytes_per_row();
    for (auto& plane : pgx.planes) plane.resize(pgx.plane_size());
    for (std::size_t row = 0; row < pgx.height; ++row) {
        for (std::size_t group = 0; group < bytes_per_row; ++group) {
            const std::uint8_t* eight = pixels.data() + row * pgx.width + group * 8;
            std::uint8_t bits[4] = {};
            for (int i = 0; i < 8; ++i) {
                const std::uint8_t value = colour_map[eight[i]];
                for (int k = 0; k < 4; ++k)
                    bits[k] = static_cast<std::uint8_t>(bits[k] << 1 | ((value >> k) & 1));
            }
            for (int k = 0; k < 4; ++k) pgx.planes[k][row * bytes_per_row + group] = bits[k];
        }
    }
    return pgx;
}

}  // namespace zozo::test
