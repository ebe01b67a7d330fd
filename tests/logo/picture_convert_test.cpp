// The picture converter's colour and size rules on small pictures made here:
// exact custom palettes, chosen ones, dithering, the colour-loss warning,
// -fit's scaling and padding, refusals from the header, palette PNGs like
// palette BMPs, and the PNG writer.
#include "logo/picture_convert.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

#include "core/byte_io.hpp"
#include "logo/png_writer.hpp"
#include "logo/screen.hpp"
#include "picture_files.hpp"
#include "support/bmp_writer.hpp"

namespace zozo::logo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = PictureError::Kind;

constexpr std::uint16_t absent = 0xFFFF;

// An 8-bit RGB PNG of `w` x `h` pixels of colour(x, y).
Bytes rgb_png(unsigned w, unsigned h, const std::function<Rgb(unsigned, unsigned)>& colour) {
    test::PngPlan plan{w, h, 2, 8, false, {}, {}, {}};
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            plan.raw.insert(plan.raw.end(), {c.r, c.g, c.b});
        }
    return test::png_file(plan);
}

PictureConversion convert(const Bytes& file, bool custom = false, bool dither = false, bool fit = false) {
    PictureOptions options;
    options.dither = dither;
    options.fit = fit;
    return convert_picture_to_pgx(file, {absent, absent, custom}, options);
}

Rgb slot(const PgxImage& pgx, unsigned v) {
    const std::uint8_t* e = pgx.palette->data() + 2 + 4 * v;
    return {e[1], e[2], e[3]};
}

// With -lp a picture of at most 16 colours keeps them, numbered in order of
// first appearance; slots no colour fills are black, and so is -fit's
// padding, which takes the slot nearest to black.
TEST(PictureConvert, CustomPaletteKeepsUpToSixteenColoursInOrderOfFirstAppearance) {
    const std::vector<Rgb> colours = {{250, 10, 10}, {10, 250, 10}, {255, 255, 255}, {7, 7, 200}, {128, 64, 32}};
    // Row 0 meets the colours as 2, 0; row 1 as 4, 1, 3.
    const auto colour = [&](unsigned x, unsigned y) { return y == 0 ? colours[x < 6 ? 2 : 0] : colours[x < 4 ? 4 : x < 9 ? 1 : 3]; };
    const PictureConversion c = convert(rgb_png(13, 2, colour), true, true, true);
    EXPECT_EQ(c.facts.choice, ColourChoice::Exact);
    EXPECT_FALSE(c.facts.dithered);  // nothing to diffuse
    EXPECT_EQ(c.facts.colours, 5u);
    ASSERT_TRUE(c.pgx.palette);
    const std::vector<Rgb> order = {colours[2], colours[0], colours[4], colours[1], colours[3]};
    for (unsigned v = 0; v < 16; ++v) {
        const Rgb want = v < order.size() ? Rgb{static_cast<std::uint8_t>(order[v].r >> 2), static_cast<std::uint8_t>(order[v].g >> 2),
                                                static_cast<std::uint8_t>(order[v].b >> 2)}
                                          : Rgb{};
        EXPECT_EQ(slot(c.pgx, v), want) << "colour value " << v;
    }
    EXPECT_EQ(c.pgx.width, 16);
    EXPECT_EQ(c.facts.padding, 3u);
    EXPECT_EQ(c.facts.padding_value, 5);  // the first black slot
    for (unsigned y = 0; y < 2; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            const unsigned want = x >= 13 ? 5 : static_cast<unsigned>(std::find(order.begin(), order.end(), colour(x, y)) - order.begin());
            EXPECT_EQ(c.pgx.value_at(x, y), want) << x << "," << y;
        }

    // Sixteen colours, none black: the padding takes the darkest, the eighth.
    const PictureConversion full = convert(rgb_png(13, 2, [](unsigned x, unsigned y) {
        const int i = static_cast<int>(x + 13 * y) % 16;
        return Rgb{static_cast<std::uint8_t>(std::abs(i - 7) * 15 + 10), static_cast<std::uint8_t>(100 + i), 60};
    }), true, false, true);
    EXPECT_EQ(full.facts.choice, ColourChoice::Exact);
    EXPECT_EQ(full.facts.padding_value, 7);
    EXPECT_EQ(full.pgx.value_at(15, 1), 7u);
}

// Without -lp each pixel of a true colour picture takes the standard colour
// its colour would take as a palette entry.
TEST(PictureConvert, TrueColourPixelsTakeTheNearestStandardColour) {
    struct Case {
        Rgb colour;
        unsigned value;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x54}, 0},  // 84 from colours 0 and 1
        {{0x54, 0x54, 0x54}, 8},
        {{0x01, 0x80, 0xFF}, 3},  // a tie of 3 and 11
        {{0xA8, 0x53, 0x00}, 6},
        {{0x94, 0x94, 0x94}, 7},  // a tie of 7 and 8
        {{0xFF, 0x02, 0x01}, 12},
        {{0xFC, 0xFC, 0xFC}, 15},
    };
    const PictureConversion c = convert(rgb_png(8, 1, [&](unsigned x, unsigned) { return cases[x % std::size(cases)].colour; }));
    EXPECT_EQ(c.facts.choice, ColourChoice::Standard);
    EXPECT_FALSE(c.pgx.palette);
    EXPECT_TRUE(c.pgx.colour_map.empty());
    for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(c.pgx.value_at(x, 0), cases[x % std::size(cases)].value) << x;
}

// More than 16 colours with -lp: 16 are chosen, the same each time, numbered
// in order of first appearance. Seventeen clusters of close colours: each
// pixel ends up near its own.
TEST(PictureConvert, ChosenPaletteIsDeterministicAndNumberedInOrderOfFirstAppearance) {
    const auto colour = [](unsigned x, unsigned y) {
        const unsigned cluster = (x / 4 + y * 3) % 17;
        return Rgb{static_cast<std::uint8_t>(cluster * 15 + x % 2), static_cast<std::uint8_t>(255 - cluster * 15),
                   static_cast<std::uint8_t>(cluster % 2 ? 200 : 40 + y % 3)};
    };
    const Bytes png = rgb_png(64, 12, colour);
    const PictureConversion c = convert(png, true);
    EXPECT_EQ(c.facts.choice, ColourChoice::Chosen);
    EXPECT_GT(c.facts.colours, 16u);
    EXPECT_EQ(convert(png, true).pgx.encode(), c.pgx.encode());
    unsigned next = 0;
    for (unsigned y = 0; y < 12; ++y)
        for (unsigned x = 0; x < 64; ++x) {
            const unsigned v = c.pgx.value_at(x, y);
            ASSERT_LE(v, next) << "colour value " << v << " before " << next << " at " << x << "," << y;
            if (v == next) ++next;
        }
    EXPECT_EQ(next, 16u);
    // Two of the 17 clusters share a colour; the others are shown within
    // their spread and the DAC's rounding.
    EXPECT_LT(c.facts.colour_error, 6.0);
}

// Floyd-Steinberg keeps a flat colour's mean where the nearest colour
// cannot; a picture of standard colours and one the palette holds exactly
// stay as they are.
TEST(PictureConvert, DitheringKeepsTheMeanColour) {
    const Bytes flat = rgb_png(64, 16, [](unsigned, unsigned) { return Rgb{0x50, 0x50, 0x50}; });
    const PictureConversion nearest = convert(flat);
    const PictureConversion dithered = convert(flat, false, true);
    EXPECT_FALSE(nearest.facts.dithered);
    EXPECT_TRUE(dithered.facts.dithered);
    const auto mean_grey = [](const PgxImage& pgx) {
        double sum = 0;
        for (unsigned y = 0; y < pgx.height; ++y)
            for (unsigned x = 0; x < pgx.width; ++x) sum += reference_palette[pgx.value_at(x, y)][1];
        return sum / (pgx.width * pgx.height);
    };
    EXPECT_EQ(mean_grey(nearest.pgx), 0x80);
    EXPECT_NEAR(mean_grey(dithered.pgx), 0x50, 2.0);
    // The warning measures the standard colours against the nearest colour
    // (48 here), dithered or not.
    EXPECT_EQ(nearest.facts.standard_colour_error, dithered.facts.standard_colour_error);
    EXPECT_GT(dithered.facts.colour_error, nearest.facts.colour_error);

    const Bytes standard = rgb_png(16, 4, [](unsigned x, unsigned y) {
        const auto& ref = reference_palette[(x + y) % 16];
        return Rgb{ref[2], ref[1], ref[0]};
    });
    EXPECT_EQ(convert(standard, false, true).pgx.encode(), convert(standard).pgx.encode());
    const Bytes few = rgb_png(16, 4, [](unsigned x, unsigned) { return Rgb{static_cast<std::uint8_t>(x * 3), 9, 77}; });
    EXPECT_EQ(convert(few, true, true).pgx.encode(), convert(few, true).pgx.encode());
}

// An indexed picture dithered onto the standard colours is dithered by its
// pixels' colours, as the same picture in true colour is; it has no colour
// map then.
TEST(PictureConvert, IndexedPictureDithersLikeItsTrueColourForm) {
    test::BmpPlan plan;
    plan.width = 32;
    plan.height = 8;
    plan.palette.clear();
    for (unsigned i = 0; i < 16; ++i)
        plan.palette.push_back({static_cast<std::uint8_t>(i * 16), 0x50, static_cast<std::uint8_t>(200 - i * 7), 0});
    for (unsigned i = 0; i < 256; ++i) plan.pixels.push_back(static_cast<std::uint8_t>((i / 3 + i % 5) % 16));
    const PictureConversion indexed = convert(test::make_bmp(plan), false, true);
    const PictureConversion rgb = convert(rgb_png(32, 8, [&](unsigned x, unsigned y) {
        const auto& e = plan.palette[plan.pixels[y * 32 + x]];
        return Rgb{e[2], e[1], e[0]};
    }), false, true);
    EXPECT_TRUE(indexed.facts.dithered);
    EXPECT_TRUE(indexed.pgx.colour_map.empty());
    EXPECT_EQ(indexed.pgx.encode(), rgb.pgx.encode());
    EXPECT_NE(indexed.pgx.encode(), convert(test::make_bmp(plan)).pgx.encode());
}

// The warning's bound: a root mean square distance to the nearest standard
// colour of more than 32.
TEST(PictureConvert, ColourLossWarningAboveItsBound) {
    struct Case {
        std::uint8_t grey;
        double error;
        bool warning;
    };
    const Case cases[] = {
        {0xA8, 0, false},
        {0x60, 32, false},  // 32 from 0x80
        {0x5F, 33, true},
        {0x30, 48, true},   // black
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int{k.grey});
        const Bytes png = rgb_png(8, 2, [&](unsigned, unsigned) { return Rgb{k.grey, k.grey, k.grey}; });
        const PictureConversion c = convert(png);
        EXPECT_DOUBLE_EQ(c.facts.standard_colour_error, k.error);
        EXPECT_EQ(c.facts.colour_warning, k.warning);
        EXPECT_FALSE(convert(png, true).facts.colour_warning);  // -lp keeps its own colours
    }
}

TEST(PictureFit, SizesKeepTheAspect) {
    struct Case {
        std::uint32_t w, h, fw, fh;
    };
    const Case cases[] = {
        {640, 480, 640, 480}, {8, 1, 8, 1},        {123, 50, 123, 50},   {800, 600, 640, 480},
        {1000, 100, 640, 64}, {100, 1000, 48, 480}, {641, 1, 640, 1},     {16384, 1, 640, 1},
        {1, 16384, 1, 480},   {700, 500, 640, 457}, {481, 481, 480, 480}, {1280, 961, 639, 480},
    };
    for (const Case& c : cases) EXPECT_EQ(fitted_size(c.w, c.h), (PictureSize{c.fw, c.fh})) << c.w << " x " << c.h;
}

// Each new pixel is the exact mean of the area it covers, rounded.
TEST(PictureFit, ScalingAveragesTheAreaCovered) {
    Picture p;
    p.width = 3;
    p.height = 2;
    p.rgb = {0, 0, 0, 90, 90, 90, 255, 255, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80};
    const Picture s = scale_down(p, {2, 1});
    // Column 0 covers old column 0 and half of column 1, column 1 the rest;
    // both rows in full.
    const auto mean = [](double a0, double a1, double b0, double b1) {
        return static_cast<std::uint8_t>((2 * a0 + a1 + 2 * b0 + b1) / 6 + 0.5);
    };
    const Bytes want = {mean(0, 90, 0, 30), mean(0, 90, 10, 40), mean(0, 90, 20, 50),
                        mean(255, 90, 60, 30), mean(255, 90, 70, 40), mean(255, 90, 80, 50)};
    EXPECT_EQ(s.rgb, want);
    EXPECT_FALSE(s.indexed);
}

// -fit scales a picture larger than the screen and pads a width that is not
// a multiple of 8; without it both are refused from the header, before any
// pixel is read (the files below hold no pixel data).
TEST(PictureConvert, FitScalesAndPadsAndWithoutItTheSizeIsRefused) {
    struct Case {
        std::uint32_t w, h;
        Kind kind;
        std::int64_t value;
    };
    for (const Case& c : {Case{800, 600, Kind::DoesNotFit, 0}, Case{640, 481, Kind::DoesNotFit, 0},
                          Case{123, 50, Kind::WidthNotMultipleOf8, 128}, Case{4, 1, Kind::WidthNotMultipleOf8, 8}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
        test::RawBmp header_only;
        header_only.width = static_cast<std::int32_t>(c.w);
        header_only.height = static_cast<std::int32_t>(c.h);
        try {
            convert(test::raw_bmp(header_only));
            ADD_FAILURE() << "converted";
        } catch (const PictureError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.width(), c.w);
            EXPECT_EQ(e.height(), c.h);
            EXPECT_EQ(e.value(), c.value);
        }
        const PictureConversion f = convert(rgb_png(c.w, c.h, [](unsigned x, unsigned y) {
            return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0xFC};
        }), false, false, true);
        const PictureSize scaled = fitted_size(c.w, c.h);
        EXPECT_EQ(f.facts.read, (PictureSize{c.w, c.h}));
        EXPECT_EQ(f.facts.scaled, scaled);
        EXPECT_EQ(f.facts.was_scaled, scaled != f.facts.read);
        EXPECT_EQ(f.pgx.width, (scaled.width + 7) / 8 * 8);
        EXPECT_EQ(f.pgx.height, scaled.height);
        EXPECT_EQ(f.pgx.left, (640 - f.pgx.width) / 2);
        EXPECT_EQ(f.pgx.top, (480 - f.pgx.height) / 2);
        for (unsigned x = scaled.width; x < f.pgx.width; ++x) EXPECT_EQ(f.pgx.value_at(x, 0), 0u) << "padding " << x;
    }
}

// A palette PNG follows the rules of a palette BMP: the same PGX, with and
// without -lp, and the same refusal of a custom palette of 17 entries.
TEST(PictureConvert, PalettePngsConvertLikePaletteBmps) {
    for (unsigned used : {5u, 16u, 17u}) {
        SCOPED_TRACE(used);
        test::BmpPlan bmp;
        bmp.width = 24;
        bmp.height = 3;
        bmp.bits_per_pixel = 8;
        bmp.palette.clear();
        test::PngPlan png{24, 3, 3, 8, false, {}, {}, {}};
        for (unsigned i = 0; i < 40; ++i) {
            const auto r = static_cast<std::uint8_t>(i * 6), g = static_cast<std::uint8_t>(250 - i * 3),
                       b = static_cast<std::uint8_t>(i * i);
            bmp.palette.push_back({b, g, r, 0});
            png.palette.push_back({r, g, b, 255});
        }
        for (unsigned i = 0; i < 72; ++i) bmp.pixels.push_back(static_cast<std::uint8_t>(20 + (i * 7) % used));
        png.raw = bmp.pixels;
        const Bytes bmp_file = test::make_bmp(bmp);
        const Bytes png_file = test::png_file(png);
        for (bool custom : {false, true}) {
            if (custom && used > 16) {
                for (const Bytes* file : {&bmp_file, &png_file}) {
                    try {
                        convert(*file, true);
                        ADD_FAILURE() << "converted";
                    } catch (const PictureError& e) {
                        EXPECT_EQ(e.kind(), Kind::TooManyEntries);
                        EXPECT_EQ(e.value(), 17);
                    }
                }
                continue;
            }
            const PictureConversion a = convert(bmp_file, custom);
            const PictureConversion b = convert(png_file, custom);
            EXPECT_EQ(b.pgx.encode(), a.pgx.encode());
            EXPECT_EQ(b.pgx.colour_map, a.pgx.colour_map);
            EXPECT_EQ(b.facts.choice, custom ? ColourChoice::PaletteKept : ColourChoice::Standard);
        }
    }
}

// The PNG written for a PGX is 4-bit indexed with the PGX's colours, and
// reading it back (with -lp when there is a palette, at the same place)
// gives the same PGX.
TEST(PngWriter, WritesFourBitPaletteAndReadsBackTheSamePgx) {
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom palette" : "standard colours");
        PgxImage pgx;
        pgx.width = 24;
        pgx.height = 3;
        pgx.left = 601;
        pgx.top = 2;
        for (auto& plane : pgx.planes) plane.resize(pgx.plane_size());
        for (std::size_t i = 0; i < pgx.plane_size(); ++i)
            for (unsigned k = 0; k < 4; ++k) pgx.planes[k][i] = static_cast<std::uint8_t>(i * 37 + k * 101);
        if (custom) {
            std::array<std::uint8_t, PgxImage::palette_size> palette{16, 0};
            const std::uint8_t registers[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
            for (unsigned v = 0; v < 16; ++v) {
                palette[2 + 4 * v] = registers[v];
                // 6-bit components of every kind, two slots the same.
                palette[3 + 4 * v] = static_cast<std::uint8_t>(v == 9 ? 63 : v * 4 + 1);
                palette[4 + 4 * v] = static_cast<std::uint8_t>(v == 9 ? 63 : 63 - v);
                palette[5 + 4 * v] = static_cast<std::uint8_t>(v == 9 ? 0 : v * v % 64);
            }
            palette[3 + 4 * 10] = 63;
            palette[4 + 4 * 10] = 63;
            palette[5 + 4 * 10] = 0;
            pgx.palette = palette;
        }
        const Bytes png = encode_png(pgx);
        const PictureHeader h = read_picture_header(png.data(), png.size());
        EXPECT_EQ(h.source.kind, PixelKind::Palette);
        EXPECT_EQ(h.source.bits, 4);
        EXPECT_EQ(png[24], 4);  // IHDR bit depth
        EXPECT_EQ(png[25], 3);  // IHDR colour type
        const PictureConversion back = convert_picture_to_pgx(png, {pgx.left, pgx.top, custom});
        EXPECT_EQ(back.pgx.encode(), pgx.encode());
    }
}

}  // namespace
}  // namespace zozo::logo
