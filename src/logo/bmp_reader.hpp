#pragma once

// BMP files: OS/2 12-byte and Windows 40-, 52-, 56-, 108- and 124-byte
// information headers; 1, 2, 4 and 8 bits per pixel with a palette
// (uncompressed, RLE4 at 4 bits, RLE8 at 8 bits); 16 and 32 bits with the
// default masks or bit fields (alpha too); 24 bits. Rows bottom-up, or
// top-down with a negative height.

#include <cstddef>
#include <cstdint>

#include "logo/picture.hpp"

namespace zozo::logo {

// The header alone: every field that decoding needs is checked, so that
// read_bmp fails afterwards only for pixel data that is cut short.
PictureHeader read_bmp_header(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits);

// The picture. Palette pictures stay indexed; their palette holds the
// entries that lie between the headers and the pixel data, at most 2 to the
// bits per pixel and at most the colours-used count when that is given.
// Pixels an RLE stream skips (delta and end-of-line codes) have index 0; a
// run that reaches past a row's end is cut at it. Alpha is composed over
// black, unless every pixel's alpha is 0 (writers that leave the byte
// unused), in which case the picture is taken as opaque.
Picture read_bmp(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits);

}  // namespace zozo::logo
