#pragma once

#include <cstdint>
#include <optional>

#include "core/image_reader.hpp"
#include "logo/pgx.hpp"

namespace zozo::logo {

// Where the logo goes and which colours it keeps.
struct LogoPlacement {
    // Left column / top row when given and below 640 / 480; otherwise the
    // picture is centred on that axis.
    std::optional<std::uint16_t> x;
    std::optional<std::uint16_t> y;
    // Keep the BMP's own colours (at most 16 palette entries used) as a
    // custom palette instead of mapping each to the nearest reference colour.
    bool custom_palette = false;
};

// Converts the BMP file `bmp` into a PGX logo placed on the 640 x 480 screen.
// Accepted input: an uncompressed 1-, 4- or 8-bit BMP with a palette, a 40-,
// 108- or 124-byte information header, a width that is a multiple of 8 from 8
// to 640 and a height from 1 to 480 (negative, -1 to -480, for rows stored
// top-down). Without the custom palette every palette entry maps to its
// nearest reference colour. With it the picture may use at most 16 entries:
// they keep their indices when all are below 16 and are otherwise numbered
// 0 upward in ascending order; slots no entry fills are black. The record's
// colour_map tells what became of each palette entry.
// Anything else, and a file cut short, is an InvalidBmp error saying what is
// wrong. A read error is the source's file error.
PgxImage convert_bmp_to_pgx(ByteSource& bmp, const LogoPlacement& placement);

}  // namespace zozo::logo
