#pragma once

#include <cstdint>
#include <vector>

#include "logo/pgx.hpp"

namespace zozo::logo {

// The picture of a PGX logo as a PNG: 4-bit indexed, 16 palette entries, the
// colour values as indices. The palette is the PGX's own, each 6-bit
// component shown as dac_to_8bit gives it, when it has one, otherwise the
// standard colours. Reading this PNG again (with -lp when the PGX has a
// palette, at the PGX's position) gives the same PGX back.
std::vector<std::uint8_t> encode_png(const PgxImage& picture);

}  // namespace zozo::logo
