// Real pictures nobody here made: ImageMagick's built-in rose:, logo:,
// wizard:, granite: and netscape:, written by ImageMagick and netpbm as PNG
// and BMP of every kind, read and converted, and checked pixel by pixel
// against ImageMagick's own decoding of the same file and a reduction to the
// standard colours written here; the custom palette against ImageMagick's
// `-colors 16 +dither`; the PNG of GETLOGO read back.
#include "logo/picture_convert.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "logo/png_writer.hpp"
#include "logo/screen.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::logo {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t absent = 0xFFFF;

// Skips the test unless every program named in `names` is on PATH.
#define REQUIRE_TOOLS(names)                                    \
    for (std::istringstream words(names); !words.eof();) {      \
        std::string program;                                    \
        if (!(words >> program)) break;                         \
        ZOZO_REQUIRE_TOOL(path_of_##program, program);          \
    }

// Runs a shell command in `dir`.
void shell(const test::TempDir& dir, const std::string& command) {
    const auto made = test::run_process("/bin/sh", {"-c", command}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << command << "\n" << made.err;
}

// ImageMagick's reading of `file`: 8-bit red, green, blue per pixel, alpha
// composed over black.
Bytes decoded_by_imagemagick(const test::TempDir& dir, const std::string& file, const std::string& extra = "") {
    shell(dir, "convert " + file + " " + extra + " -background black -alpha remove -alpha off -depth 8 rgb:decoded.raw");
    return test::read_file(dir / "decoded.raw");
}

// The standard colour nearest to a pixel, by the sum of the component
// distances, a tie to the lowest value; written here from the table of the
// standard colours (red, green, blue).
unsigned nearest_standard(const std::uint8_t* rgb) {
    static const int standard[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xA8}, {0x00, 0xA8, 0x00}, {0x00, 0xA8, 0xA8},
        {0xA8, 0x00, 0x00}, {0xA8, 0x00, 0xA8}, {0xA8, 0x53, 0x00}, {0xA8, 0xA8, 0xA8},
        {0x80, 0x80, 0x80}, {0x00, 0x00, 0xFC}, {0x00, 0xFC, 0x00}, {0x00, 0xFC, 0xFC},
        {0xFC, 0x00, 0x00}, {0xFC, 0x00, 0xFC}, {0xFC, 0xFC, 0x00}, {0xFC, 0xFC, 0xFC},
    };
    unsigned best = 0;
    int best_d = 1 << 20;
    for (unsigned j = 0; j < 16; ++j) {
        const int d = std::abs(rgb[0] - standard[j][0]) + std::abs(rgb[1] - standard[j][1]) + std::abs(rgb[2] - standard[j][2]);
        if (d < best_d) {
            best_d = d;
            best = j;
        }
    }
    return best;
}

// A colour as the DAC shows it once stored at 6 bits.
unsigned shown(unsigned v) { return (v >> 2 << 2) | (v >> 6); }

struct Form {
    const char* id;
    const char* needs;
    const char* command;  // writes out.png or out.bmp
    PictureFormat format;
    PixelKind kind;
    unsigned bits;
    std::uint32_t header_size = 0;
    BmpCompression compression = BmpCompression::None;
    bool interlaced = false;
};

const char* const rgba_rose = "convert rose: -alpha set -channel A -fx 'i/w' +channel ";

const Form forms[] = {
    {"PngRgb", "convert", "convert rose: PNG24:out.png", PictureFormat::Png, PixelKind::Rgb, 8},
    {"PngRgba", "convert", "$RGBA PNG32:out.png", PictureFormat::Png, PixelKind::Rgba, 8},
    {"PngPalette", "convert", "convert netscape: PNG8:out.png", PictureFormat::Png, PixelKind::Palette, 8},
    // Grey pictures without their gAMA chunk, which ImageMagick would apply when reading.
    {"PngGrey", "convert", "convert granite: -colorspace Gray -depth 8 -strip PNG:out.png",
     PictureFormat::Png, PixelKind::Grey, 8},
    {"PngGrey16", "convert", "convert wizard: -colorspace Gray -depth 16 -strip PNG:out.png",
     PictureFormat::Png, PixelKind::Grey, 16},
    {"PngGreyAlpha", "convert",
     "convert logo: -colorspace Gray -alpha set -channel A -fx 'j/h' +channel -depth 8 -strip PNG:out.png",
     PictureFormat::Png, PixelKind::GreyAlpha, 8},
    {"PngRgb16", "convert", "convert rose: -depth 16 PNG48:out.png", PictureFormat::Png, PixelKind::Rgb, 16},
    {"PngRgba16", "convert", "$RGBA -depth 16 PNG64:out.png", PictureFormat::Png, PixelKind::Rgba, 16},
    {"PngInterlaced", "convert", "convert logo: -interlace PNG PNG24:out.png", PictureFormat::Png, PixelKind::Rgb, 8,
     0, BmpCompression::None, true},
    {"PngPaletteInterlaced", "convert", "convert netscape: -interlace PNG PNG8:out.png", PictureFormat::Png,
     PixelKind::Palette, 8, 0, BmpCompression::None, true},
    {"NetpbmPngGrey4", "convert pnmdepth pnmtopng",
     "convert logo: -colorspace Gray -depth 8 g.pgm && pnmdepth 15 g.pgm | pnmtopng > out.png", PictureFormat::Png,
     PixelKind::Grey, 4},
    {"NetpbmPngRgb", "convert pnmtopng", "convert rose: r.ppm && pnmtopng r.ppm > out.png", PictureFormat::Png,
     PixelKind::Rgb, 8},
    {"Bmp24", "convert", "convert rose: -type TrueColor BMP3:out.bmp", PictureFormat::Bmp, PixelKind::Rgb, 24, 40},
    {"Bmp24V5", "convert", "convert netscape: -type TrueColor out.bmp", PictureFormat::Bmp, PixelKind::Rgb, 24, 124},
    {"Bmp32Alpha", "convert", "$RGBA BMP:out.bmp", PictureFormat::Bmp, PixelKind::Rgba, 32, 124,
     BmpCompression::BitFields},
    {"Bmp16Rgb565", "convert", "convert rose: -define bmp:subtype=RGB565 BMP:out.bmp", PictureFormat::Bmp,
     PixelKind::Rgb, 16, 124, BmpCompression::BitFields},
    {"Bmp16Rgb555", "convert", "convert rose: -define bmp:subtype=RGB555 BMP:out.bmp", PictureFormat::Bmp,
     PixelKind::Rgb, 16, 124, BmpCompression::BitFields},
    {"BmpRle8", "convert", "convert rose: -colors 200 -type Palette BMP3:out.bmp", PictureFormat::Bmp,
     PixelKind::Palette, 8, 40, BmpCompression::Rle8},
    {"BmpRle8V5", "convert", "convert logo: -colors 100 -type Palette out.bmp", PictureFormat::Bmp,
     PixelKind::Palette, 8, 124, BmpCompression::Rle8},
    {"BmpOs2", "convert", "convert rose: BMP2:out.bmp", PictureFormat::Bmp, PixelKind::Rgb, 24, 12},
    {"NetpbmBmp24", "convert ppmtobmp", "convert granite: g.ppm && ppmtobmp -bpp=24 g.ppm > out.bmp",
     PictureFormat::Bmp, PixelKind::Rgb, 24, 40},
    {"NetpbmBmpOs2Palette", "convert pnmquant ppmtobmp",
     "convert rose: r.ppm && pnmquant 200 r.ppm | ppmtobmp -os2 -bpp=8 > out.bmp", PictureFormat::Bmp,
     PixelKind::Palette, 8, 12},
    {"NetpbmBmpOs2", "convert ppmtobmp", "convert netscape: n.ppm && ppmtobmp -os2 -bpp=24 n.ppm > out.bmp",
     PictureFormat::Bmp, PixelKind::Rgb, 24, 12},
};

void PrintTo(const Form& f, std::ostream* os) { *os << f.id; }

class PictureToolForm : public ::testing::TestWithParam<Form> {};

// The file as the tool wrote it, read; ImageMagick's decoding of it; the
// conversion with the standard colours (scaled and padded with -fit) against
// the nearest colour of ImageMagick's pixels.
TEST_P(PictureToolForm, ReadsAsImageMagickDoesAndTakesTheNearestStandardColours) {
    const Form& form = GetParam();
    REQUIRE_TOOLS(form.needs);
    test::TempDir dir;
    std::string command = form.command;
    if (command.starts_with("$RGBA ")) command = rgba_rose + command.substr(6);
    ASSERT_NO_FATAL_FAILURE(shell(dir, command));
    const std::string name = form.format == PictureFormat::Png ? "out.png" : "out.bmp";
    const Bytes file = test::read_file(dir / name);

    const Picture picture = read_picture(file.data(), file.size());
    EXPECT_EQ(picture.source.format, form.format);
    EXPECT_EQ(picture.source.kind, form.kind);
    EXPECT_EQ(picture.source.bits, form.bits);
    EXPECT_EQ(picture.source.interlaced, form.interlaced);
    if (form.format == PictureFormat::Bmp) {
        EXPECT_EQ(picture.source.header_size, form.header_size);
        EXPECT_EQ(picture.source.compression, form.compression);
    }
    const Bytes theirs = decoded_by_imagemagick(dir, name);
    ASSERT_EQ(theirs.size(), picture.pixels() * 3);
    // Alpha composed over black may round the other way once in a while;
    // ImageMagick widens 5- and 6-bit components by repeating their bits,
    // where they are rounded here, and takes 16-bit grey to 8 bits a step
    // lower at times (63461 becomes 246, not 247). The rounding itself is
    // checked exactly in the reader's tests.
    const bool alpha = form.kind == PixelKind::Rgba || form.kind == PixelKind::GreyAlpha;
    const int tolerance = alpha || form.bits == 16 ? 1 : 0;
    Bytes ours(picture.pixels() * 3);
    unsigned differ = 0;
    for (std::size_t i = 0; i < picture.pixels(); ++i) {
        const Rgb c = picture.colour(i);
        ours[3 * i] = c.r;
        ours[3 * i + 1] = c.g;
        ours[3 * i + 2] = c.b;
        const int d = std::max({std::abs(c.r - theirs[3 * i]), std::abs(c.g - theirs[3 * i + 1]),
                                std::abs(c.b - theirs[3 * i + 2])});
        if (d > tolerance && differ++ < 3) ADD_FAILURE() << "pixel " << i << " differs by " << d;
    }
    EXPECT_EQ(differ, 0u);

    // Standard colours, with -fit. A picture larger than the screen is
    // scaled by area averaging, which ImageMagick's -scale also does (its
    // rounding may differ by one).
    PictureOptions fit;
    fit.fit = true;
    const PictureConversion c = convert_picture_to_pgx(file, {}, fit);
    const PictureSize size = c.facts.scaled;
    EXPECT_EQ(c.facts.was_scaled, picture.width > 640 || picture.height > 480);
    if (c.facts.was_scaled) {
        const Picture scaled = scale_down(picture, size);
        const Bytes reference = decoded_by_imagemagick(
            dir, name, "-scale " + std::to_string(size.width) + "x" + std::to_string(size.height) + "!");
        ASSERT_EQ(reference.size(), scaled.rgb.size());
        unsigned off = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) off += std::abs(reference[i] - scaled.rgb[i]) > tolerance + 1;
        EXPECT_EQ(off, 0u);
        ours = scaled.rgb;
    }
    EXPECT_EQ(c.pgx.width, (size.width + 7) / 8 * 8);
    EXPECT_EQ(c.pgx.height, size.height);
    EXPECT_EQ(c.facts.padding, c.pgx.width - size.width);
    unsigned wrong = 0;
    for (unsigned y = 0; y < c.pgx.height; ++y)
        for (unsigned x = 0; x < c.pgx.width; ++x) {
            const unsigned want = x < size.width ? nearest_standard(&ours[(std::size_t{y} * size.width + x) * 3]) : 0;
            wrong += c.pgx.value_at(x, y) != want;  // the padding black
        }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tools, PictureToolForm, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.id); });

// The mean squared error of a conversion with a custom palette, over the
// pixels of `original` (ImageMagick's decoding), each to the colour its
// palette slot shows.
double custom_palette_error(const PgxImage& pgx, const Bytes& original, unsigned width) {
    double sum = 0;
    for (unsigned y = 0; y < pgx.height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const std::uint8_t* entry = pgx.palette->data() + 2 + 4 * pgx.value_at(x, y);
            const std::uint8_t* px = &original[(std::size_t{y} * width + x) * 3];
            for (int k = 0; k < 3; ++k) {
                const double d = px[k] - dac_to_8bit(entry[1 + k]);
                sum += d * d;
            }
        }
    return sum / (double(width) * pgx.height * 3);
}

// With -lp: a picture of at most 16 colours keeps exactly its colours,
// numbered in order of first appearance; one of more gets a palette at least
// as close as ImageMagick's -colors 16 +dither, both shown through the DAC's
// 6 bits. The same choice every time.
TEST(PictureToolPalette, CustomPaletteIsAtLeastAsCloseAsImageMagicks) {
    REQUIRE_TOOLS("convert");
    struct Case {
        const char* picture;
        bool exact;  // at most 16 colours
    };
    const Case cases[] = {
        {"rose:", false}, {"logo:", false}, {"netscape:", false}, {"wizard: -crop 480x480+0+0 +repage", false},
        {"granite:", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        test::TempDir dir;
        ASSERT_NO_FATAL_FAILURE(shell(dir, std::string("convert ") + c.picture + " PNG24:in.png"));
        const Bytes png = test::read_file(dir / "in.png");
        const Bytes original = decoded_by_imagemagick(dir, "in.png");
        PictureOptions fit;
        fit.fit = true;
        const PictureConversion ours = convert_picture_to_pgx(png, {0, 0, true}, fit);
        const unsigned width = ours.facts.scaled.width;
        ASSERT_TRUE(ours.pgx.palette);
        EXPECT_EQ(ours.facts.choice, c.exact ? ColourChoice::Exact : ColourChoice::Chosen);
        const double our_error = custom_palette_error(ours.pgx, original, width);

        const Bytes quantised = decoded_by_imagemagick(dir, "in.png", "+dither -colors 16");
        ASSERT_EQ(quantised.size(), original.size());
        double their_error = 0;
        for (std::size_t i = 0; i < original.size(); ++i) {
            const double d = original[i] - double(shown(quantised[i]));
            their_error += d * d;
        }
        their_error /= double(original.size());
        RecordProperty(std::string(c.picture).substr(0, std::string(c.picture).find(':')) + "_mse",
                       std::to_string(our_error) + " vs " + std::to_string(their_error));
        EXPECT_LE(our_error, their_error);

        if (c.exact) {
            // Each slot holds a colour of the picture, in order of first appearance.
            std::vector<std::array<std::uint8_t, 3>> seen;
            for (std::size_t i = 0; i < original.size(); i += 3) {
                const std::array<std::uint8_t, 3> colour{original[i], original[i + 1], original[i + 2]};
                if (std::find(seen.begin(), seen.end(), colour) == seen.end()) seen.push_back(colour);
            }
            ASSERT_LE(seen.size(), 16u);
            for (std::size_t j = 0; j < seen.size(); ++j)
                for (int k = 0; k < 3; ++k) EXPECT_EQ((*ours.pgx.palette)[2 + 4 * j + 1 + k], seen[j][k] >> 2) << j;
        }
        // Deterministic.
        EXPECT_EQ(convert_picture_to_pgx(png, {0, 0, true}, fit).pgx.encode(), ours.pgx.encode());
    }
}

// GETLOGO's PNG: ImageMagick reads it as the colours the logo shows, and
// LOGO of it, at its place and with -lp when it has a palette, gives the
// same PGX back.
TEST(PictureToolPng, LogoOfTheWrittenPngGivesTheSamePgx) {
    REQUIRE_TOOLS("convert");
    for (const char* source : {"rose:", "netscape:", "wizard:"}) {
        for (bool custom : {false, true}) {
            for (bool dither : {false, true}) {
                SCOPED_TRACE(::testing::Message() << source << (custom ? ", -lp" : "") << (dither ? ", -dither" : ""));
                test::TempDir dir;
                ASSERT_NO_FATAL_FAILURE(shell(dir, std::string("convert ") + source + " PNG24:in.png"));
                PictureOptions options;
                options.fit = true;
                options.dither = dither;
                const PgxImage pgx = convert_picture_to_pgx(test::read_file(dir / "in.png"), {absent, absent, custom}, options).pgx;
                const Bytes png = encode_png(pgx);
                test::write_file(dir / "logo.png", png);

                const Bytes shown_rgb = decoded_by_imagemagick(dir, "logo.png");
                ASSERT_EQ(shown_rgb.size(), std::size_t{pgx.width} * pgx.height * 3);
                unsigned wrong = 0;
                for (unsigned y = 0; y < pgx.height; ++y)
                    for (unsigned x = 0; x < pgx.width; ++x) {
                        const unsigned v = pgx.value_at(x, y);
                        for (int k = 0; k < 3; ++k) {
                            const unsigned want = custom ? dac_to_8bit((*pgx.palette)[2 + 4 * v + 1 + k])
                                                         : reference_palette[v][2 - k];
                            wrong += shown_rgb[(std::size_t{y} * pgx.width + x) * 3 + k] != want;
                        }
                    }
                EXPECT_EQ(wrong, 0u);
                const PgxImage back = convert_picture_to_pgx(png, {pgx.left, pgx.top, custom}).pgx;
                EXPECT_EQ(back.encode(), pgx.encode());
            }
        }
    }
}

}  // namespace
}  // namespace zozo::logo
