#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zozo::test {

// A BMP picture to write. Defaults give a valid uncompressed 4-bit bottom-up
// BMP with a 40-byte information header and a full 16-entry palette; the other
// fields let tests build every refused form.
struct BmpPlan {
    std::int32_t width = 8;
    std::int32_t height = 1;         // negative: rows stored top-down
    std::uint16_t bits_per_pixel = 4;
    std::uint16_t planes = 1;
    std::uint32_t compression = 0;
    std::uint32_t header_size = 40;  // information header; bytes past the first 40 are zero
    std::uint32_t colours_used = 0;
    // Palette entries as blue, green, red, reserved, written as they are.
    std::vector<std::array<std::uint8_t, 4>> palette = std::vector<std::array<std::uint8_t, 4>>(16);
    // One pixel value per pixel, top row first, left to right (width x |height|);
    // missing values are 0. Packed at bits_per_pixel (1, 2, 4 or 8; other depths get zero bytes).
    std::vector<std::uint8_t> pixels;
    // 24 and 32 bits: red, green, blue per pixel, top row first; missing
    // pixels are black (a 32-bit pixel's fourth byte is 0).
    std::vector<std::uint8_t> rgb;
    // Pixel data offset written into the file header; by default right after the palette.
    std::optional<std::uint32_t> pixel_offset;
};

// The BMP file's bytes: file header, information header, palette, then the rows
// (bottom-up unless the height is negative), each padded to a multiple of 4 bytes.
std::vector<std::uint8_t> make_bmp(const BmpPlan& plan);

// The 16 colours of the standard 16-colour VGA palette as BMP palette entries,
// so that each index maps to itself under nearest-colour matching.
std::vector<std::array<std::uint8_t, 4>> vga_palette();

}  // namespace zozo::test
