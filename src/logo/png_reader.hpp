#pragma once

// PNG files, through lodepng: every colour type and bit depth, interlaced or
// not. Pixel values are taken as stored: gamma, colour profiles and the
// other ancillary chunks are not read (tRNS is: it makes pixels transparent).

#include <cstddef>
#include <cstdint>

#include "logo/picture.hpp"

namespace zozo::logo {

// The IHDR chunk, checked, and the size against the limits.
PictureHeader read_png_header(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits);

// The picture. Palette PNGs stay indexed, each entry's alpha composed over
// black. The others become 8-bit RGB: 16-bit samples rounded to 8 bits,
// 1-, 2- and 4-bit grey scaled to 0-255, alpha (and the tRNS colour, which
// is transparent) composed over black.
Picture read_png(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits);

}  // namespace zozo::logo
