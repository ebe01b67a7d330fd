#pragma once

// The PGX logo: a 10-byte header, the custom palette block when there is
// one, the geometry, then the four bit planes of the picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zozo::logo {

inline constexpr std::uint16_t screen_width = 640;
inline constexpr std::uint16_t screen_height = 480;
inline constexpr std::size_t palette_entries = 16;

// The colours BMP colours are matched to when the BMP's own palette is not
// kept, as blue, green, red: the index is the colour value a pixel receives.
// They are the 16 colours the boot screen shows by default.
inline constexpr std::array<std::array<std::uint8_t, 3>, palette_entries> reference_palette = {{
    {0x00, 0x00, 0x00}, {0xA8, 0x00, 0x00}, {0x00, 0xA8, 0x00}, {0xA8, 0xA8, 0x00},
    {0x00, 0x00, 0xA8}, {0xA8, 0x00, 0xA8}, {0x00, 0x53, 0xA8}, {0xA8, 0xA8, 0xA8},
    {0x80, 0x80, 0x80}, {0xFC, 0x00, 0x00}, {0x00, 0xFC, 0x00}, {0xFC, 0xFC, 0x00},
    {0x00, 0x00, 0xFC}, {0xFC, 0x00, 0xFC}, {0x00, 0xFC, 0xFC}, {0xFC, 0xFC, 0xFC},
}};

struct PgxImage {
    static constexpr std::size_t header_size = 10;
    static constexpr std::size_t palette_size = 2 + palette_entries * 4;
    static constexpr std::size_t geometry_size = 8;
    static constexpr std::uint16_t palette_code_plain = 0x0009;
    static constexpr std::uint16_t palette_code_custom = 0x0100;
    static constexpr std::uint8_t default_colour_byte = 0x0F;

    // Header byte 9.
    std::uint8_t colour_byte = default_colour_byte;
    // The PgxPalette block: count 16 (little-endian), then 16 entries of DAC
    // register, red, green, blue (0-63 each). Present with the custom palette.
    std::optional<std::array<std::uint8_t, palette_size>> palette;
    std::uint16_t width = 0;   // pixels, a multiple of 8
    std::uint16_t height = 0;  // rows
    std::uint16_t top = 0;     // screen row of the upper left pixel
    std::uint16_t left = 0;    // screen column of the upper left pixel
    // Rows from top to bottom, width / 8 bytes each, bit 7 the leftmost pixel.
    std::array<std::vector<std::uint8_t>, 4> planes;
    // Set by the BMP conversion, not part of the file: for each entry of the
    // BMP's palette the colour value its pixels got, or `no_colour` for an
    // entry that has no place in the custom palette (one the picture does not
    // use, when the entries used were renumbered).
    std::vector<std::uint8_t> colour_map;
    static constexpr std::uint8_t no_colour = 0xFF;

    std::uint16_t bytes_per_row() const { return static_cast<std::uint16_t>(width / 8); }
    std::size_t plane_size() const { return std::size_t{bytes_per_row()} * height; }
    bool custom_palette() const { return palette.has_value(); }

    // The PGX file: header, palette when present, geometry, planes 0 to 3.
    std::vector<std::uint8_t> encode() const;
    std::size_t encoded_size() const;

    // Colour value (0-15) of the pixel in column `x` of row `y` (0 = top).
    std::uint8_t value_at(unsigned x, unsigned y) const;
};

// Reads a PGX file: "PG", a palette code of 0x0009 (no palette block) or
// 0x0100 (a 66-byte palette block follows the header), the geometry (width a
// multiple of 8 from 8 to 640, height 1 to 480), then exactly four planes of
// that size. Anything else is an InvalidPgx error saying what is wrong.
PgxImage decode_pgx(std::span<const std::uint8_t> bytes);

}  // namespace zozo::logo
