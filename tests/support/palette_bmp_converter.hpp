#pragma once

// The converter LOGO had for palette BMPs before every picture went through
// logo::convert_picture_to_pgx, kept unchanged for the tests: it is the
// reference that shows palette BMPs still convert byte for byte as they did.

#include <cstdint>
#include <variant>

#include "core/byte_io.hpp"
#include "core/error.hpp"
#include "logo/pgx.hpp"
#include "logo/placement.hpp"

namespace zozo::test {

// A BMP file this converter does not take, and why.
struct InvalidBmp {
    enum class Problem {
        no_signature,     // it does not start with "BM"
        header_cut,       // the file ends inside its headers
        header_size,      // an information header of `value` bytes
        bits_per_pixel,   // `value` bits per pixel
        compression,      // compression method `value`
        planes,           // `value` colour planes
        width,            // width `value`
        height_top_down,  // height `value`, negative
        height,           // height `value`
        pixel_offset,     // pixel data at offset `value`, inside the headers
        palette_cut,      // the file ends inside its palette
        pixels_cut,       // the file ends inside its pixel data
        too_many_colours, // `value` palette entries used, for a custom palette
    };
    Problem problem;
    std::int64_t value = 0;
};

class PaletteBmpRefused : public zozo::Error {
public:
    explicit PaletteBmpRefused(InvalidBmp facts) : facts_(facts) {}
    const char* what() const noexcept override { return "palette BMP refused"; }
    const InvalidBmp& facts() const noexcept { return facts_; }

private:
    InvalidBmp facts_;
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
// Anything else, and a file cut short, is PaletteBmpRefused saying what is
// wrong. A read error is the source's file error.
logo::PgxImage convert_palette_bmp(ByteSource& bmp, const logo::LogoPlacement& placement);

}  // namespace zozo::test
