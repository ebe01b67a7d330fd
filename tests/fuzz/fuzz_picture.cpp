// The picture readers (PNG through lodepng, every BMP) and the conversion of
// a picture to a PGX logo, on an arbitrary file with the options in front of
// it. A refusal must be a PictureError; a picture read must hold as many
// pixels as its size says, its indices within their range; a PGX made must
// be well formed and fit the screen, agree with the facts, give the same PGX
// back through the PNG writer and, for a palette BMP that the BMP converter
// takes (not dithered), be exactly the BMP converter's.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/byte_io.hpp"
#include "logo/errors.hpp"
#include "fuzz/fuzz_inputs.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/palette_bmp_converter.hpp"
#include "logo/picture_convert.hpp"
#include "logo/png_writer.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;

// Small enough that a header declaring a large picture cannot make one run
// slow (the BMP converter's largest, 640 x 480, still fits); the limits
// themselves are the readers' tests' concern.
constexpr logo::PictureLimits limits{.max_side = 2048, .max_pixels = 1u << 19};

void check_picture(const logo::Picture& p) {
    check(p.width >= 1 && p.height >= 1 && p.width <= limits.max_side && p.height <= limits.max_side,
          "picture size outside the limits");
    if (p.indexed) {
        check(p.index.size() == p.pixels() && p.rgb.empty(), "indexed picture of the wrong size");
        check(p.palette.size() <= p.index_values && p.index_values <= 256, "palette larger than its indices");
        for (const std::uint8_t v : p.index) check(v < p.index_values, "index out of its range");
    } else {
        check(p.rgb.size() == p.pixels() * 3 && p.index.empty(), "true colour picture of the wrong size");
    }
}

void check_pgx(const logo::PictureConversion& c, const fuzz::PictureInput& in) {
    const logo::PgxImage& pgx = c.pgx;
    const logo::PictureFacts& f = c.facts;
    check(pgx.width >= 8 && pgx.width <= 640 && pgx.width % 8 == 0, "PGX width");
    check(pgx.height >= 1 && pgx.height <= 480, "PGX height");
    for (const auto& plane : pgx.planes) check(plane.size() == pgx.plane_size(), "plane size");
    check(pgx.custom_palette() == in.custom_palette, "custom palette present or missing");
    check(pgx.width == f.scaled.width + f.padding && f.padding < 8, "padding");
    check(pgx.height == f.scaled.height, "height after scaling");
    check(f.was_scaled == (f.scaled != f.read), "scaled flag");
    check(in.fit || (f.padding == 0 && !f.was_scaled), "scaled or padded without -fit");
    check(pgx.left == (in.x < 640 ? in.x : (640 - pgx.width) / 2), "left column");
    check(pgx.top == (in.y < 480 ? in.y : (480 - pgx.height) / 2), "top row");
    check(f.colour_error >= 0 && f.colour_error <= 255, "colour error");
    check(!f.colour_warning || !in.custom_palette, "colour warning with a custom palette");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::PictureInput in;
    if (!fuzz::decode_picture_input(data, size, in)) return 0;
    const Bytes file(data + fuzz::PictureInput::prefix, data + size);

    try {
        check_picture(logo::read_picture(file.data(), file.size(), limits));
    } catch (const logo::PictureError&) {
    }

    logo::PictureOptions options;
    options.dither = in.dither;
    options.fit = in.fit;
    options.limits = limits;
    const logo::LogoPlacement placement{in.x, in.y, in.custom_palette};
    logo::PictureConversion result;
    bool converted = false;
    try {
        result = logo::convert_picture_to_pgx(file, placement, options);
        converted = true;
        check_pgx(result, in);
    } catch (const logo::PictureError&) {
    }

    // The result of the palette BMP converter LOGO had before, for the files
    // it takes.
    if (!in.dither && file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        MemorySource source(file, "logo.bmp");
        try {
            const logo::PgxImage old = test::convert_palette_bmp(source, placement);
            check(converted, "a BMP the BMP converter takes was refused");
            check(result.pgx.encode() == old.encode(), "PGX differs from the BMP converter's");
            check(result.pgx.colour_map == old.colour_map, "colour map differs from the BMP converter's");
        } catch (const test::PaletteBmpRefused&) {
        }
    }

    // GETLOGO's PNG of the result gives it back.
    if (converted) {
        const Bytes png = logo::encode_png(result.pgx);
        const logo::PictureConversion back =
            logo::convert_picture_to_pgx(png, {result.pgx.left, result.pgx.top, in.custom_palette});
        check(back.pgx.encode() == result.pgx.encode(), "the written PNG does not give the PGX back");
    }
    return 0;
}
