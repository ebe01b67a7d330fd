/*
 * Turns a picture file, or a picture already decoded, into a PGX logo together with the facts of
 * what was done to it. The file route checks the header, decodes the pixels and then joins the
 * route for decoded pictures. That route checks the size again, scales, reduces the colours,
 * places the logo and packs the colour values into four bit planes. The order matters: the scaled
 * width decides the padding, and the reduced palette decides the padding's colour.
 */
#include "logo/picture_convert.hpp"

#include <algorithm>

namespace zozo::logo {

namespace {

// The colour value a custom palette shows nearest to black (the least sum of
// the squares of its 6-bit components; a tie goes to the lowest value).
std::uint8_t nearest_to_black(const std::array<Rgb, palette_entries>& palette) {
    std::uint8_t value = 0;
    // Above the largest possible distance, 3 * 63 * 63 = 11907, so entry 0 is taken first.
    unsigned best = 0xFFFFFFFF;
    for (std::size_t j = 0; j < palette.size(); ++j) {
        // Compares at the 6-bit precision pgx_palette stores, so components of 0 to 3 all count as
        // 0.
        const unsigned r = palette[j].r >> 2, g = palette[j].g >> 2, b = palette[j].b >> 2;
        const unsigned d = r * r + g * g + b * b;
        if (d < best) {
            best = d;
            value = static_cast<std::uint8_t>(j);
        }
    }
    return value;
}

// The PgxPalette byte image of a custom palette: count 16, then per colour
// value its DAC register and red, green, blue at 6 bits.
std::array<std::uint8_t, PgxImage::palette_size> pgx_palette(const std::array<Rgb, palette_entries>& palette) {
    static constexpr std::array<std::uint8_t, palette_entries> dac_registers = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    };
    // Zero-filled, which leaves byte 1, the high byte of the little-endian count, at 0.
    std::array<std::uint8_t, PgxImage::palette_size> image{};
    image[0] = palette_entries;
    for (std::size_t i = 0; i < palette_entries; ++i) {
        // Entries start after the 2-byte count. The last one begins at 2 + 4 * 15 = 62 and ends
        // with the block at byte 65.
        std::uint8_t* entry = image.data() + 2 + 4 * i;
        entry[0] = dac_registers[i];
        entry[1] = static_cast<std::uint8_t>(palette[i].r >> 2);
        entry[2] = static_cast<std::uint8_t>(palette[i].g >> 2);
        entry[3] = static_cast<std::uint8_t>(palette[i].b >> 2);
    }
    return image;
}

// Without -fit the picture must fit the screen as it is.
void check_fits(PictureFormat format, std::uint32_t width, std::uint32_t height, const PictureOptions& options) {
    using Kind = PictureError::Kind;
    // With fit set, a picture too large is scaled later and an uneven width is padded, so neither
    // is an error.
    if (options.fit) return;
    if (width > screen_width || height > screen_height) throw PictureError(Kind::DoesNotFit, format, width, height);
    // The error's value is the width rounded up to a multiple of 8: 635 gives 642 / 8 * 8 = 640.
    // The check above has already limited the width to 640, so the padded width fits too.
    if (width % 8 != 0) throw PictureError(Kind::WidthNotMultipleOf8, format, width, height, (width + 7) / 8 * 8);
}

}  // namespace

void check_picture_file(std::span<const std::uint8_t> bytes, const PictureOptions& options) {
    const PictureHeader header = read_picture_header(bytes.data(), bytes.size(), options.limits);
    check_fits(header.source.format, header.width, header.height, options);
}

PictureConversion convert_picture_to_pgx(std::span<const std::uint8_t> bytes, const LogoPlacement& placement,
                                         const PictureOptions& options) {
    // Checked before any pixel is decoded.
    check_picture_file(bytes, options);
    return convert_decoded_picture(read_picture(bytes.data(), bytes.size(), options.limits), placement, options);
}

PictureConversion convert_decoded_picture(Picture picture, const LogoPlacement& placement,
                                          const PictureOptions& options) {
    // Callers may come here directly with a picture whose header was not checked. A side of 0 must
    // stop here, since scale_down divides by width * height.
    check_picture_size(picture.source.format, picture.width, picture.height, options.limits);
    check_fits(picture.source.format, picture.width, picture.height, options);
    PictureConversion result;
    PictureFacts& facts = result.facts;
    facts.source = picture.source;
    facts.read = {picture.width, picture.height};
    // A 1000 x 500 picture becomes 640 x 320. Without fit, check_fits has let through only sizes
    // that stay unchanged here.
    facts.scaled = fitted_size(picture.width, picture.height);
    if (facts.scaled != facts.read) {
        // From here on the picture's width, height and pixel count are those after scaling.
        picture = scale_down(picture, facts.scaled);
        facts.was_scaled = true;
    }

    // Must follow the scaling, whose averaging blends neighbouring pixels into new colours that
    // would otherwise miss the reduction.
    const Reduction reduction = reduce_colours(picture, placement.custom_palette, options.dither);
    facts.choice = reduction.choice;
    facts.dithered = reduction.dithered;
    facts.colours = reduction.colours;
    // The mean is over the scaled picture's own pixels; padding columns are not counted.
    facts.colour_error = rms_error(reduction.squared_error, picture.pixels());
    if (!placement.custom_palette) {
        facts.standard_colour_error = rms_error(reduction.standard_squared_error, picture.pixels());
        facts.colour_warning = facts.standard_colour_error > colour_loss_bound;
    }

    PgxImage& pgx = result.pgx;
    // A width of 635 becomes 640 with 5 columns of padding, while a multiple of 8 gets none.
    const std::uint32_t width = (picture.width + 7) / 8 * 8;
    facts.padding = width - picture.width;
    // Without a custom palette the padding value stays 0, which is black in reference_palette. A
    // custom palette may have any colour at 0, so the value nearest to black is looked up.
    if (reduction.palette) {
        pgx.palette = pgx_palette(*reduction.palette);
        facts.padding_value = nearest_to_black(*reduction.palette);
    }
    pgx.width = static_cast<std::uint16_t>(width);
    pgx.height = static_cast<std::uint16_t>(picture.height);
    const bool x_given = placement.x && *placement.x < screen_width;
    const bool y_given = placement.y && *placement.y < screen_height;
    // Centring uses the padded width: 601 columns become 608 and start at column 16. The width is
    // at most 640 here, so the difference is never negative.
    pgx.left = static_cast<std::uint16_t>(x_given ? *placement.x : (screen_width - pgx.width) / 2);
    pgx.top = static_cast<std::uint16_t>(y_given ? *placement.y : (screen_height - pgx.height) / 2);
    pgx.colour_map = reduction.colour_map;

    // Planes: each group of 8 pixels gives one byte of each plane, the first
    // pixel in bit 7.
    const std::size_t bytes_per_row = pgx.bytes_per_row();
    // plane_size() and bytes_per_row() are derived from width and height, so both must be set
    // before this point.
    for (auto& plane : pgx.planes) plane.resize(pgx.plane_size());
    for (std::size_t row = 0; row < pgx.height; ++row) {
        // The colour values are stored at the unpadded width, so their row step differs from that
        // of the planes.
        const std::uint8_t* values = reduction.values.data() + row * picture.width;
        for (std::size_t group = 0; group < bytes_per_row; ++group) {
            std::uint8_t bits[4] = {};
            for (std::size_t i = 0; i < 8; ++i) {
                const std::size_t x = group * 8 + i;
                // Only the last group of a row can reach past the picture, because padding is less
                // than 8 columns and lies on the right.
                const std::uint8_t value = x < picture.width ? values[x] : facts.padding_value;
                // A value of 5 shifts a 1 into planes 0 and 2 and a 0 into planes 1 and 3.
                // PgxImage::value_at relies on this same bit order.
                for (int k = 0; k < 4; ++k)
                    bits[k] = static_cast<std::uint8_t>(bits[k] << 1 | ((value >> k) & 1));
            }
            for (int k = 0; k < 4; ++k) pgx.planes[k][row * bytes_per_row + group] = bits[k];
        }
    }
    return result;
}

}  // namespace zozo::logo
