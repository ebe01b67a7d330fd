#pragma once

// Colour reduction: a picture's pixels become colour values 0-15, shown in
// the standard colours or in a custom palette of 16 DAC colours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "logo/picture.hpp"

namespace zozo::logo {

// The standard colour value nearest to `c`: the least sum of the component
// distances (8 bits each) to reference_palette, a tie going to the lowest
// value. The rule palette entries have always been matched by.
std::uint8_t nearest_standard_colour(Rgb c);

// Standard colour value `v` as red, green, blue.
Rgb standard_colour(std::uint8_t v);

// How a custom palette colour (8 bits per component, stored at 6) is shown:
// each component shifted down to the DAC's 6 bits and shown as
// dac_to_8bit gives it.
Rgb shown_colour(Rgb c);

// Where the colours came from.
enum class ColourChoice : std::uint8_t {
    Standard,     // the standard colours
    PaletteKept,  // custom: an indexed picture's own palette entries
    Exact,        // custom: a true colour picture's colours, at most 16
    Chosen,       // custom: 16 colours chosen for a picture of more
};

struct Reduction {
    std::vector<std::uint8_t> values;  // colour value per pixel, rows from the top
    // The custom palette, per colour value (8 bits per component; the PGX
    // keeps the top 6). Black where no colour was put.
    std::optional<std::array<Rgb, 16>> palette;
    // Indexed pictures mapped entry by entry: for each palette entry the
    // colour value its pixels got, or PgxImage::no_colour (an entry without a
    // place in the custom palette). Empty otherwise.
    std::vector<std::uint8_t> colour_map;
    ColourChoice choice = ColourChoice::Standard;
    bool dithered = false;
    std::size_t colours = 0;  // distinct colours of the picture
    // Sums over pixels and components of the squared distance to the colour
    // shown; with the standard colours also that to the nearest standard
    // colour of each pixel (the same unless dithered), which measures what
    // the standard colours lose of the picture.
    std::uint64_t squared_error = 0;
    std::uint64_t standard_squared_error = 0;
};

// The colour loss the warning is given above: a root mean square distance,
// over all pixels and components, of each pixel to its nearest standard
// colour, of more than this many 8-bit units (an eighth of the range).
// ImageMagick's rose: (44) and netscape: (45) lie above it; wizard: (22),
// logo: (15) and granite: (13) below.
inline constexpr double colour_loss_bound = 32.0;

// Root mean square error per component of `squared_error` over `pixels`.
double rms_error(std::uint64_t squared_error, std::size_t pixels);

// Reduces the picture's colours.
// - Indexed, without `custom` (and without `dither`): each palette entry its
//   nearest standard colour; an index past the palette is black.
// - Indexed, with `custom`: at most 16 entries may be used (else
//   PictureError TooManyEntries): they keep their numbers when all are below
//   16, otherwise they are numbered from 0 in ascending order; the custom
//   palette holds their colours.
// - True colour (and indexed with `dither` alone), without `custom`: each
//   pixel its nearest standard colour, or Floyd-Steinberg error diffusion
//   onto them.
// - True colour with `custom`: at most 16 distinct colours are kept exactly,
//   numbered in order of first appearance (rows from the top, left to
//   right); more are reduced to 16 chosen by median cut and refined by
//   k-means on the shown colours; the pixels take their nearest (least
//   squared distance), or are dithered onto them, and the colours used are
//   numbered in order of first appearance.
// Dithering changes nothing where the palette holds every colour of the
// picture; `dithered` tells whether it was done.
Reduction reduce_colours(const Picture& picture, bool custom, bool dither);

}  // namespace zozo::logo
