// The picture converter against the palette BMP converter LOGO had before
// (kept in the test support): every palette BMP that converter takes gives
// the same PGX (and the same colour map) at every placement, with and
// without the custom palette; of what it refuses, only the forms LOGO still
// cannot use are refused, each for what it is. Fixed PGX bytes of a few
// such files keep the proof should the old converter go.
#include "logo/picture_convert.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/byte_io.hpp"
#include "ops/operations.hpp"
#include "support/palette_bmp_converter.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::logo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = PictureError::Kind;
using test::BmpPlan;
using test::make_bmp;

// An empty optional means the coordinate is not given, which is not the same as 0, a real
// position. The trace in expect_same_conversions prints it as 0xFFFF.
constexpr std::optional<std::uint16_t> absent;

// The places run from none given, through the origin and the last pixel of a 640 x 480 screen, to
// one just outside it. At 639, 479 even the smallest picture reaches past the edge, and no such
// place may cause a refusal: expect_same_conversions accepts only TooManyEntries. The custom
// palette flag here is a filler that the inner loop overwrites.
const LogoPlacement placements[] = {
    {absent, absent, false}, {0, 0, false}, {639, 479, false}, {600, 10, false}, {100, 200, false}, {640, 480, false},
};

// Converts `bmp` both ways at every placement, with and without the custom
// palette. Where the BMP converter takes the file the picture converter must
// give the same record; where it refuses, so must the other.
void expect_same_conversions(const Bytes& bmp) {
    // The placement is taken by value because the inner loop sets its custom palette flag while
    // the table stays constant.
    for (LogoPlacement placement : placements) {
        for (bool custom : {false, true}) {
            placement.custom_palette = custom;
            SCOPED_TRACE(::testing::Message() << "x " << placement.x.value_or(0xFFFF) << " y " << placement.y.value_or(0xFFFF)
                                              << (custom ? ", custom palette" : ""));
            MemorySource source(bmp, "in.bmp");
            PgxImage old_pgx;
            // Empty means the BMP converter took the file. It has to run first, as both outcomes
            // of the picture converter below are judged against this string.
            std::string old_refusal;
            try {
                old_pgx = test::convert_palette_bmp(source, placement);
            } catch (const test::PaletteBmpRefused& e) {
                // Every refusal but too many colours becomes "other", which matches neither branch
                // below. A file the BMP converter refuses for another reason therefore fails this
                // check whatever the picture converter does, and belongs in the refusals test
                // instead.
                old_refusal = e.facts().problem == test::InvalidBmp::Problem::too_many_colours ? "too many colours"
                                                                                               : "other";
            }
            try {
                const PictureConversion c = convert_picture_to_pgx(bmp, placement);
                // On a mismatch ASSERT_EQ returns from the whole function, so the remaining
                // placements are skipped and the record is never compared with an old_pgx that was
                // not filled.
                ASSERT_EQ(old_refusal, "") << "taken by the picture converter only";
                EXPECT_EQ(c.pgx.encode(), old_pgx.encode());
                EXPECT_EQ(c.pgx.colour_map, old_pgx.colour_map);
                // An indexed picture keeps its palette entries as they are, so the choice is
                // PaletteKept and not the Exact that a true colour picture of few colours gets.
                EXPECT_EQ(c.facts.choice, custom ? ColourChoice::PaletteKept : ColourChoice::Standard);
            } catch (const PictureError& e) {
                // The one refusal of a palette BMP that both share.
                EXPECT_EQ(e.kind(), Kind::TooManyEntries) << e.what();
                // If the BMP converter took the file the string is still empty, so a refusal by
                // the picture converter alone fails here.
                EXPECT_EQ(old_refusal, "too many colours");
            }
        }
    }
}

// A negative height passes through unchanged and asks for a top-down file. Callers add the pixels,
// and change the palette or bit depth where their case needs it.
BmpPlan picture(std::int32_t width, std::int32_t height) {
    BmpPlan plan;
    plan.width = width;
    plan.height = height;
    plan.palette = test::vga_palette();
    return plan;
}

// A 256-entry palette whose entry i is blue i, green 255 - i, red i * 7 % 256.
std::vector<std::array<std::uint8_t, 4>> ramp_palette() {
    // Components are stored blue, green, red, and the cast wraps red: entry 40 is blue 40, green
    // 215, red 280 - 256 = 24. Blue alone makes each entry distinct, so a picture using 17 entries
    // also has 17 colours.
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (unsigned i = 0; i < 256; ++i)
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7), 0});
    return palette;
}

// Palette BMPs of the forms the tests of the BMP converter use.
std::vector<std::pair<std::string, BmpPlan>> written_bmps() {
    // Collects named plans rather than finished files; the caller runs make_bmp on each and uses
    // the name to trace a failure.
    std::vector<std::pair<std::string, BmpPlan>> out;
    auto add = [&](const std::string& name, const BmpPlan& plan) { out.emplace_back(name, plan); };
    // Appends one byte per pixel whatever the bit depth, so the plan's pixels must be empty
    // before. Each row is shifted by a further 3: at width 16 with 16 values, pixel 17 gets (119 +
    // 3) % 16 = 10. The size goes through abs because a top-down plan has a negative height.
    const auto pattern = [](BmpPlan& p, unsigned values) {
        const unsigned w = static_cast<unsigned>(std::abs(p.width));
        const unsigned h = static_cast<unsigned>(std::abs(p.height));
        for (unsigned i = 0; i < w * h; ++i) p.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / w * 3) % values));
    };
    // All widths are multiples of 8, since neither converter takes others without -fit. The sizes
    // go from a single row of 8 pixels to the full screen.
    for (const auto& [w, h] : {std::pair{8, 1}, {16, 2}, {200, 100}, {640, 480}, {72, 5}}) {
        BmpPlan p = picture(w, h);
        pattern(p, 16);
        add("vga " + std::to_string(w) + "x" + std::to_string(h), p);
    }
    {
        // The five rows start with the values 0, 11, 6, 1 and 12, so reading them in the wrong
        // order would change the PGX.
        BmpPlan p = picture(72, -5);
        pattern(p, 16);
        add("top-down", p);
    }
    // The palette follows the information header, so with these longer headers it starts at 14 +
    // 108 or 14 + 124. A reader that assumed 40 bytes would take header fields for colours.
    for (std::uint32_t header_size : {108u, 124u}) {
        BmpPlan p = picture(16, 3);
        pattern(p, 16);
        p.header_size = header_size;
        p.palette[3] = {0x00, 0x00, 0xFC, 0};
        add("header " + std::to_string(header_size), p);
    }
    {
        BmpPlan p = picture(16, 3);
        pattern(p, 16);
        // File header, information header, 16 entries of 4 bytes, then 20 bytes of gap: the pixels
        // start at 138 and can only be found through the offset field, not by counting on from the
        // palette at 118.
        p.pixel_offset = 14 + 40 + 64 + 20;
        add("gap before the pixels", p);
    }
    // A count of 0 in a BMP header stands for the full 16 entries at 4 bits, while 2 declares a
    // short palette. Pixels 5 and 15 name entries past the two given here, and both converters
    // must treat them alike.
    for (std::uint32_t used : {0u, 2u}) {
        BmpPlan p = picture(8, 2);
        p.palette = {{0x00, 0x00, 0xFC, 0}, {0xFC, 0xFC, 0xFC, 0}};
        p.colours_used = used;
        p.pixels = {0, 1, 5, 15, 15, 15, 15, 15, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
        add("short palette, colours used " + std::to_string(used), p);
    }
    {
        // Entries of every distance to the standard colours, ties among them.
        BmpPlan p = picture(16, 1);
        // Entries are blue first. Entry 0 is blue 0x54, 84 away from both colours 0 and 1, and
        // grey 0x94 lies 20 from each of 7 and 8. Both converters must settle such ties the same
        // way, or the records differ.
        p.palette = {{0x54, 0x00, 0x00, 0}, {0x54, 0x54, 0x54, 0}, {0xFF, 0x80, 0x01, 0}, {0x00, 0x53, 0xA8, 0},
                     {0x00, 0x54, 0xA8, 0}, {0xFC, 0xFC, 0xFC, 0}, {0x94, 0x94, 0x94, 0}, {0x01, 0x02, 0xFF, 0}};
        for (int i = 0; i < 16; ++i) p.pixels.push_back(static_cast<std::uint8_t>(i % 8));
        add("near colours", p);
    }
    // At 1 bit a row of 72 pixels takes 9 bytes and is padded to 12, so this case also covers row
    // padding; at 8 bits 72 is already a multiple of 4.
    for (std::uint16_t bits : {1, 8}) {
        BmpPlan p = picture(72, 5);
        p.bits_per_pixel = bits;
        p.palette = bits == 1 ? std::vector<std::array<std::uint8_t, 4>>{{0, 0, 0, 0}, {0xFC, 0xFC, 0xFC, 0}} : ramp_palette();
        // At 8 bits the values stay below 16 although the palette has 256 entries, so the custom
        // palette can still hold those used.
        pattern(p, bits == 1 ? 2 : 16);
        add(std::to_string(bits) + " bits", p);
    }
    {
        BmpPlan p = picture(8, 1);
        p.bits_per_pixel = 8;
        p.palette = ramp_palette();
        // Entry 209 is the last one left. The eight pixels use six different values, few enough
        // for the custom palette to be tried as well.
        p.palette.resize(210);
        p.colours_used = 210;
        p.pixels = {17, 200, 209, 230, 0, 255, 200, 17};  // 230 and 255 lie past the palette
        add("8 bits, short palette", p);
    }
    // The values start at 100, so they do not fit the 4 bits of a PGX pixel and have to be
    // renumbered for a custom palette. With 17 used, 32 pixels meet all of 100 to 116: the
    // standard colours still work, and the custom palette must be refused by both converters.
    for (unsigned used : {3u, 16u, 17u}) {
        BmpPlan p = picture(32, 1);
        p.bits_per_pixel = 8;
        p.palette = ramp_palette();
        for (unsigned x = 0; x < 32; ++x) p.pixels.push_back(static_cast<std::uint8_t>(100 + x % used));
        add("8 bits, " + std::to_string(used) + " entries used above 15", p);
    }
    return out;
}

TEST(PictureEquivalence, WrittenPaletteBmpsConvertAsBefore) {
    for (const auto& [name, plan] : written_bmps()) {
        SCOPED_TRACE(name);
        expect_same_conversions(make_bmp(plan));
    }
    SCOPED_TRACE("examples/logo.bmp");
    expect_same_conversions(test::read_file(std::string(ZOZO_SOURCE_DIR) + "/examples/logo.bmp"));
}

// Palette BMPs of ImageMagick and netpbm, from ImageMagick's built-in
// pictures (rose: is 70 x 46, so it is extended to 72 columns).
TEST(PictureEquivalence, ToolWrittenPaletteBmpsConvertAsBefore) {
    // `needs` lists programs separated by spaces, and `command` is a shell line that must leave
    // its result as out.bmp in the current directory.
    struct Tool {
        const char* id;
        const char* needs;
        const char* command;
    };
    // "-compress None" keeps run-length coding out of the 8-bit files, since the BMP converter
    // refuses it and there would be nothing to compare.
    const Tool tools[] = {
        {"ImageMagick 4-bit", "convert", "convert rose: -extent 72x46 -colors 16 -type Palette -depth 4 BMP3:out.bmp"},
        {"ImageMagick 4-bit granite", "convert", "convert granite: -colors 16 -type Palette BMP3:out.bmp"},
        {"ImageMagick V5 header", "convert", "convert granite: -colors 16 -type Palette -depth 4 out.bmp"},
        {"ImageMagick 8-bit netscape", "convert", "convert netscape: -type Palette -compress None BMP3:out.bmp"},
        {"ImageMagick 8-bit logo", "convert", "convert logo: -colors 256 -type Palette -compress None BMP3:out.bmp"},
        {"ImageMagick 1-bit", "convert", "convert rose: -extent 72x46 -colors 2 -type Palette BMP3:out.bmp"},
        {"netpbm 4-bit", "convert pnmquant ppmtobmp",
         "convert rose: -extent 72x46 r.ppm && pnmquant 16 r.ppm | ppmtobmp -bpp=4 > out.bmp"},
        {"netpbm 8-bit", "convert pnmquant ppmtobmp",
         "convert rose: -extent 72x46 r.ppm && pnmquant 200 r.ppm | ppmtobmp -bpp=8 > out.bmp"},
        {"netpbm 1-bit", "convert ppmtobmp", "convert granite: -threshold 50% -type bilevel i.pbm && ppmtobmp i.pbm > out.bmp"},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.id);
        std::istringstream words(tool.needs);
        for (std::string program; words >> program;) {
            ZOZO_REQUIRE_TOOL(path, program);
        }
        // Each tool gets its own directory, so an out.bmp left by the one before cannot stand in
        // for a file that was not written.
        test::TempDir dir;
        const auto made = test::run_process("/bin/sh", {"-c", tool.command}, dir.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const Bytes bmp = test::read_file(dir / "out.bmp");
        // The BMP converter takes it with the standard colours.
        MemorySource source(bmp, "out.bmp");
        // Without this a file that both converters refuse for too many colours could pass the
        // comparison below without a single record being compared.
        ASSERT_NO_THROW(test::convert_palette_bmp(source, {}));
        expect_same_conversions(bmp);
    }
}

// Fixed bytes, made by the palette BMP converter: the PGX of a small BMP
// with an entry off the standard colours, with and without -lp; and the
// bundled logo, whose PGX the sample ROM's logo module holds since that
// converter made it.
TEST(PictureEquivalence, PaletteBmpsGiveTheirFixedPgxBytes) {
    BmpPlan plan = picture(16, 2);
    // Blue 0x12, green 0x34, red 0x56. With -lp the entry is kept at 6 bits a component, red 0x56
    // >> 2 = 0x15, green 0x0D and blue 0x04; without it the entry goes to the nearest standard
    // colour.
    plan.palette[3] = {0x12, 0x34, 0x56, 0};
    // Row 0 starts 0, 5, 10, 15 and row 1 starts 1, 6, 11, 0. Each row meets all 16 values once,
    // so the changed entry 3 shows in both.
    for (unsigned i = 0; i < 32; ++i) plan.pixels.push_back(static_cast<std::uint8_t>((i * 5 + i / 16) % 16));
    const Bytes bmp = make_bmp(plan);
    // These arrays are the reference themselves. Regenerating them from the picture converter's
    // output would leave the test comparing that converter with itself.
    const Bytes standard = {0x50, 0x47, 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F, 0x10, 0x00, 0x02, 0x00, 0x07,
                            0x00, 0x64, 0x00, 0x54, 0x55, 0xAA, 0x8A, 0x33, 0x33, 0x66, 0x66, 0x5B, 0x5A, 0x4B, 0x6B,
                            0x36, 0xC9, 0x26, 0xD9};
    const Bytes custom = {
        0x50, 0x47, 0x00, 0x01, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x2A, 0x02, 0x00, 0x2A, 0x00, 0x03, 0x15, 0x0D, 0x04, 0x04, 0x2A, 0x00, 0x00, 0x05, 0x2A, 0x00, 0x2A, 0x14, 0x2A,
        0x14, 0x00, 0x07, 0x2A, 0x2A, 0x2A, 0x38, 0x20, 0x20, 0x20, 0x39, 0x00, 0x00, 0x3F, 0x3A, 0x00, 0x3F, 0x00, 0x3B,
        0x00, 0x3F, 0x3F, 0x3C, 0x3F, 0x00, 0x00, 0x3D, 0x3F, 0x00, 0x3F, 0x3E, 0x3F, 0x3F, 0x00, 0x3F, 0x3F, 0x3F, 0x3F,
        0x10, 0x00, 0x02, 0x00, 0x07, 0x00, 0x64, 0x00, 0x55, 0x55, 0xAA, 0xAA, 0x33, 0x33, 0x66, 0x66, 0x5A, 0x5A, 0x4B,
        0x4B, 0x36, 0xC9, 0x26, 0xD9};
    EXPECT_EQ(convert_picture_to_pgx(bmp, {100, 7, false}).pgx.encode(), standard);
    EXPECT_EQ(convert_picture_to_pgx(bmp, {100, 7, true}).pgx.encode(), custom);

    const std::string examples = std::string(ZOZO_SOURCE_DIR) + "/examples/";
    const Bytes rom = test::read_file(examples + "sample.rom");
    MemorySource rom_source(rom, "sample.rom");
    ops::Progress quiet;
    const PgxImage held = ops::read_logo(rom_source, quiet).picture;
    // The bundled BMP and the logo inside sample.rom have to change together, or this comparison
    // fails.
    EXPECT_EQ(convert_picture_to_pgx(test::read_file(examples + "logo.bmp"), {}).pgx.encode(), held.encode());
}

// What the BMP converter refuses, and what the picture converter does with it:
// `kind` when refused, nothing when it takes the file (and, with `fits`, takes
// it with -fit).
TEST(PictureEquivalence, RefusalsStayOnlyWhereLogoStillCannotUseTheFile) {
    // An empty `kind` means the file is taken without -fit. With -fit only taking or refusing is
    // checked, not the kind of refusal.
    struct Case {
        const char* what;
        Bytes bmp;
        std::optional<Kind> kind;  // without -fit
        bool taken_with_fit;
    };
    // Applies one change to a fresh 16 x 2 plan before the file is built, so each case differs
    // from a usable BMP only in what its lambda sets.
    auto with = [](auto change) {
        BmpPlan plan = picture(16, 2);
        change(plan);
        return make_bmp(plan);
    };
    Bytes lowest = make_bmp(picture(16, 2));
    // The height field lies at 14 + 8 = 22. The lowest 32-bit value has no positive counterpart in
    // that type, so it is written into a finished file instead of going through the plan.
    put_u32le(&lowest[22], 0x80000000u);
    Bytes not_bmp = make_bmp(picture(16, 2));
    not_bmp[1] = 'A';
    const Bytes whole = make_bmp(picture(64, 3));
    // `n` must not exceed the size of the whole file, as the end iterator is computed from it
    // unchecked.
    const auto cut = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)); };
    // Cases refused only for DoesNotFit or WidthNotMultipleOf8 are taken with -fit; TooLarge and
    // faults of the file itself are refused either way. The cuts land inside successive parts: 10
    // of the 14-byte file header, 53 of the 54 bytes of both headers, the third palette entry, and
    // the last pixel byte.
    const Case cases[] = {
        {"12-byte header", with([](BmpPlan& s) { s.header_size = 12; }), std::nullopt, true},
        {"64-byte header", with([](BmpPlan& s) { s.header_size = 64; }), Kind::HeaderSize, false},
        {"2 bits", with([](BmpPlan& s) { s.bits_per_pixel = 2; }), std::nullopt, true},
        {"16 bits", with([](BmpPlan& s) { s.bits_per_pixel = 16; s.palette.clear(); }), std::nullopt, true},
        {"24 bits", with([](BmpPlan& s) { s.bits_per_pixel = 24; s.palette.clear(); }), std::nullopt, true},
        {"32 bits", with([](BmpPlan& s) { s.bits_per_pixel = 32; s.palette.clear(); }), std::nullopt, true},
        // Zero bytes: end-of-row codes, one per row and more.
        {"RLE4", with([](BmpPlan& s) { s.compression = 2; }), std::nullopt, true},
        {"RLE8", with([](BmpPlan& s) { s.bits_per_pixel = 8; s.compression = 1; }), std::nullopt, true},
        {"1 bit with bit fields", with([](BmpPlan& s) { s.bits_per_pixel = 1; s.compression = 3; }), Kind::Compression, false},
        {"two planes", with([](BmpPlan& s) { s.planes = 2; }), Kind::Planes, false},
        {"top-down, 481 rows", with([](BmpPlan& s) { s.height = -481; }), Kind::DoesNotFit, true},
        {"width 0", with([](BmpPlan& s) { s.width = 0; }), Kind::BadSize, false},
        {"width 4", with([](BmpPlan& s) { s.width = 4; }), Kind::WidthNotMultipleOf8, true},
        {"width 12", with([](BmpPlan& s) { s.width = 12; }), Kind::WidthNotMultipleOf8, true},
        {"width 648", with([](BmpPlan& s) { s.width = 648; }), Kind::DoesNotFit, true},
        {"width 65544", with([](BmpPlan& s) { s.width = 65544; }), Kind::TooLarge, false},
        {"width -8", with([](BmpPlan& s) { s.width = -8; }), Kind::BadSize, false},
        {"height 0", with([](BmpPlan& s) { s.height = 0; }), Kind::BadSize, false},
        {"height 481", with([](BmpPlan& s) { s.height = 481; }), Kind::DoesNotFit, true},
        {"height 65537", with([](BmpPlan& s) { s.height = 65537; }), Kind::TooLarge, false},
        {"lowest height", lowest, Kind::TooLarge, false},
        {"pixels in header", with([](BmpPlan& s) { s.pixel_offset = 50; }), Kind::PixelOffset, false},
        {"pixels in 124-byte header", with([](BmpPlan& s) { s.header_size = 124; s.pixel_offset = 120; }),
         Kind::PixelOffset, false},
        {"not BM", not_bmp, Kind::UnknownFormat, false},
        {"one byte", Bytes{'B'}, Kind::UnknownFormat, false},
        {"empty", Bytes{}, Kind::UnknownFormat, false},
        {"cut in the file header", cut(10), Kind::CutShort, false},
        {"cut in the information header", cut(53), Kind::CutShort, false},
        {"cut in the palette", cut(14 + 40 + 10), Kind::CutShort, false},
        {"cut in the pixels", cut(whole.size() - 1), Kind::CutShort, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource source(c.bmp, "in.bmp");
        // Confirms that the case belongs in this table: a file the BMP converter takes should be
        // in the equivalence tests.
        EXPECT_THROW(test::convert_palette_bmp(source, {}), test::PaletteBmpRefused);
        for (bool fit : {false, true}) {
            PictureOptions options;
            options.fit = fit;
            try {
                const PictureConversion result = convert_picture_to_pgx(c.bmp, {}, options);
                EXPECT_TRUE(fit ? c.taken_with_fit : !c.kind) << (fit ? "taken with -fit" : "taken");
                // What is taken must also be showable: width 12 comes out padded to 16, and width
                // 648 scaled down to 640.
                EXPECT_LE(result.pgx.width, 640);
                EXPECT_EQ(result.pgx.width % 8, 0);
                EXPECT_LE(result.pgx.height, 480);
            } catch (const PictureError& e) {
                if (fit) {
                    EXPECT_FALSE(c.taken_with_fit) << "refused with -fit: " << e.what();
                } else {
                    // This has to be an ASSERT, because the next line dereferences the optional,
                    // which is undefined when it is empty.
                    ASSERT_TRUE(c.kind) << "refused: " << e.what();
                    EXPECT_EQ(e.kind(), *c.kind) << e.what();
                }
            }
        }
    }
}

}  // namespace
}  // namespace zozo::logo
