#pragma once

#include <array>
#include <cstdint>

namespace zozo::logo {

// A converted logo as the preview needs it: the four bit planes (rows from
// top to bottom, bytes_per_row bytes each, bit 7 the leftmost pixel), the
// place on the 640 x 480 screen, and the custom palette when there is one.
struct LogoPicture {
    std::array<const std::uint8_t*, 4> planes{};  // each bytes_per_row * height bytes
    std::uint16_t width = 0;                      // pixels
    std::uint16_t height = 0;                     // rows
    std::uint16_t bytes_per_row = 0;              // width / 8
    std::uint16_t left = 0;                       // screen column of the upper left pixel
    std::uint16_t top = 0;                        // screen row of the upper left pixel
    bool custom_palette = false;
    // The PgxPalette byte image: count 16 (LE), then 16 entries of
    // DAC register, red, green, blue (0-63 each). Meaningful with custom_palette.
    std::array<std::uint8_t, 66> palette{};
};

}  // namespace zozo::logo
