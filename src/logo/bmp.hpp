#pragma once

#include <cstdint>
#include <vector>

#include "logo/pgx.hpp"

namespace zozo::logo {

// The picture of a PGX logo as an uncompressed 4-bit BMP: a 40-byte
// information header, 16 palette entries, bottom-up rows, the colour values
// as pixel values. The palette is the PGX's own, each 6-bit component shown
// as (v << 2) | (v >> 4), when it has one, otherwise the reference palette.
// Converting this BMP again (with -lp when the PGX has a palette, at the
// PGX's position) gives the same PGX back.
std::vector<std::uint8_t> encode_bmp(const PgxImage& picture);

}  // namespace zozo::logo
