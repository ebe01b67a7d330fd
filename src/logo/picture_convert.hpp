#pragma once

// Any picture LOGO reads (PNG, every common BMP) to a PGX logo.

#include <cstddef>
#include <cstdint>
#include <span>

#include "logo/colour.hpp"
#include "logo/fit.hpp"
#include "logo/pgx.hpp"
#include "logo/picture.hpp"
#include "logo/placement.hpp"

namespace zozo::logo {

struct PictureOptions {
    // Floyd-Steinberg error diffusion instead of the nearest colour.
    bool dither = false;
    // Scale a picture larger than the screen down to fit it, and pad a width
    // that is not a multiple of 8.
    bool fit = false;
    PictureLimits limits;
};

// What happened to the picture, for the listing and the warning.
struct PictureFacts {
    PictureSource source;
    PictureSize read;    // as the file holds it
    PictureSize scaled;  // after -fit's scaling; `read` when not scaled
    bool was_scaled = false;
    std::uint32_t padding = 0;  // columns added on the right (the PGX width is scaled.width + padding)
    std::uint8_t padding_value = 0;
    ColourChoice choice = ColourChoice::Standard;
    bool dithered = false;
    std::size_t colours = 0;  // distinct colours of the picture the colours were reduced from
    // Root mean square distance per component (8-bit units) of the pixels to
    // the colours they are shown in.
    double colour_error = 0;
    // Without -lp: the same to their nearest standard colours, and whether
    // that is above colour_loss_bound (the standard colours change the
    // picture's colours much).
    double standard_colour_error = 0;
    bool colour_warning = false;
};

struct PictureConversion {
    PgxImage pgx;
    PictureFacts facts;
};

// Converts a BMP or PNG file to a PGX logo placed on the 640 x 480 screen.
// Without `fit` the picture must be 8 to 640 pixels wide, in a multiple of
// 8, and 1 to 480 high (PictureError DoesNotFit, WidthNotMultipleOf8). A
// palette BMP of the forms LOGO has always read (uncompressed, 1, 4 or 8
// bits, 40-, 108- or 124-byte header) gives the PgxImage it always gave.
// Every refusal is a PictureError, thrown before anything is decoded where
// the header shows it; running out of memory is std::bad_alloc.
PictureConversion convert_picture_to_pgx(std::span<const std::uint8_t> bytes, const LogoPlacement& placement,
                                         const PictureOptions& options = {});

// The checks convert_picture_to_pgx makes of the header alone: the format,
// the header's fields, the size against the limits and, without `fit`, the
// screen. Throws PictureError.
void check_picture_file(std::span<const std::uint8_t> bytes, const PictureOptions& options = {});

// The same for a picture decoded elsewhere (the page's JPEG, GIF and WebP,
// decoded by the browser): its size is checked against the limits and, as
// above, against the screen.
PictureConversion convert_decoded_picture(Picture picture, const LogoPlacement& placement,
                                          const PictureOptions& options = {});

}  // namespace zozo::logo
