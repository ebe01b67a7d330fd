#include "logo/logo_of.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "pgx_reader.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"

namespace zozo::logo {
namespace {

using test::ExitCode;
using test::Failure;

using test::BmpPlan;
using test::make_bmp;
using test::parse_pgx;
using test::PgxFile;

// Lies above both screen sizes, 640 and 480, so as a coordinate it asks for centring.
constexpr std::uint16_t absent = 0xFFFF;

using Options = LogoPlacement;

class Convert : public ::testing::Test {
protected:
    // The PGX file a conversion of `bmp` gives.
    std::vector<std::uint8_t> convert_bytes(const std::vector<std::uint8_t>& bmp, const Options& o = {}) {
        MemorySource source(bmp, "in.bmp");
        return logo_of(source, o).encode();
    }
    PgxFile convert(const BmpPlan& plan, const Options& o = {}) { return parse_pgx(convert_bytes(make_bmp(plan), o)); }

    // The failure a conversion of `bmp` throws; fails the test if none.
    Failure refusal(const std::vector<std::uint8_t>& bmp, bool custom_palette = false) {
        MemorySource source(bmp, "in.bmp");
        try {
            logo_of(source, {absent, absent, custom_palette});
        } catch (const PictureError&) {
            return test::current_failure();
        }
        ADD_FAILURE() << "conversion succeeded";
        return Failure("none", ExitCode::Ok);
    }
};

// The common starting point: a picture with the standard palette that tests then alter. Pixels may
// stay unset, since make_bmp still writes all the rows; the file size asserted in
// RefusesAFileCutShortAnywhere relies on that.
BmpPlan picture(std::int32_t width, std::int32_t height) {
    BmpPlan plan;
    plan.width = width;
    plan.height = height;
    plan.palette = test::vga_palette();
    return plan;
}

TEST_F(Convert, PositionIsStoredBelowTheScreenSizeAndCentredOtherwise) {
    struct Case {
        std::uint16_t x, y;
        std::int32_t width, height;
        std::uint16_t left, top;
    };
    // The first two rows sit on either side of the limit: 639 and 479 are stored, 640 and 480 are
    // centred. Centring halves the free space and rounds down: (640 - 200) / 2 = 220 and (480 -
    // 100) / 2 = 190, while a height of 1 gives 479 / 2 = 239. A picture 200 wide at x 600 would
    // end at 800, past the screen, and is still stored as given.
    const Case cases[] = {
        {639, 479, 200, 100, 639, 479},
        {640, 480, 200, 100, 220, 190},
        {absent, absent, 200, 100, 220, 190},
        {600, 0, 200, 100, 600, 0},  // not checked against the picture's size
        {0, 200, 8, 1, 0, 200},
        {absent, absent, 8, 1, 316, 239},
        {absent, absent, 640, 480, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y << " size " << c.width << "x" << c.height);
        Options o;
        o.x = c.x;
        o.y = c.y;
        PgxFile pgx = convert(picture(c.width, c.height), o);
        EXPECT_EQ(pgx.width, c.width);
        EXPECT_EQ(pgx.height, c.height);
        EXPECT_EQ(pgx.left, c.left);
        EXPECT_EQ(pgx.top, c.top);
    }
}

TEST_F(Convert, ColourByteIs0x0F) { EXPECT_EQ(convert(picture(8, 1)).header[9], 0x0F); }

// Top row 0..15, bottom row 15..0, standard colours: the exact file.
TEST_F(Convert, SmallPictureGivesExactPgxBytes) {
    // Plane p holds bit p of each pixel value, eight pixels to a byte with the leftmost in the top
    // bit. The values 0 to 15 have alternating lowest bits, so plane 0 begins 0x55 0x55, while
    // plane 3 has 0x00 for 0 to 7 and 0xFF for 8 to 15. The bottom row is the mirror image. Top is
    // (480 - 2) / 2 = 239 = 0xEF and left is (640 - 16) / 2 = 312 = 0x138, low byte first.
    BmpPlan plan = picture(16, 2);
    for (int i = 0; i < 16; ++i) plan.pixels.push_back(static_cast<std::uint8_t>(i));
    for (int i = 15; i >= 0; --i) plan.pixels.push_back(static_cast<std::uint8_t>(i));
    const std::vector<std::uint8_t> expected = {
        'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F,  // header
        0x10, 0x00, 0x02, 0x00, 0xEF, 0x00, 0x38, 0x01,            // 16 x 2, top 239, left 312
        0x55, 0x55, 0xAA, 0xAA,                                    // plane 0
        0x33, 0x33, 0xCC, 0xCC,                                    // plane 1
        0x0F, 0x0F, 0xF0, 0xF0,                                    // plane 2
        0x00, 0xFF, 0xFF, 0x00,                                    // plane 3
    };
    EXPECT_EQ(convert_bytes(make_bmp(plan)), expected);
}

TEST_F(Convert, ColoursMapToTheNearestStandardColourWithTiesToTheLowest) {
    struct Case {
        std::array<std::uint8_t, 4> entry;  // blue, green, red, 0
        unsigned value;
    };
    // The distance is the sum of the absolute differences of the three components. Blue 255, green
    // 128, red 1 lies 87 + 40 + 1 = 128 from colour 3 and 3 + 124 + 1 = 128 from colour 11, and
    // the lower number wins. A search that replaced its best find on equal distance would return
    // 11 here, and 8 instead of 7 for the 0x94 grey.
    const Case cases[] = {
        {{0x54, 0x00, 0x00, 0}, 0},   // 84 from colours 0 and 1
        {{0x54, 0x54, 0x54, 0}, 8},   // 132 from colour 8, 252 from 0 and 7
        {{0xFF, 0x80, 0x01, 0}, 3},   // 128 from colours 3 and 11: tie
        {{0x00, 0x53, 0xA8, 0}, 6},
        {{0x00, 0x54, 0xA8, 0}, 6},
        {{0xFC, 0xFC, 0xFC, 0}, 15},
        {{0xA8, 0xA8, 0xA8, 0}, 7},
        {{0x94, 0x94, 0x94, 0}, 7},   // 60 from 7, 60 from 8: tie
        {{0x01, 0x02, 0xFF, 0}, 12},
    };
    BmpPlan plan = picture(16, 1);
    // All 16 entries start out black, then the cases overwrite the first ones. Pixel i uses entry
    // i, so column i of the result belongs to case i.
    plan.palette.assign(16, {0, 0, 0, 0});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        plan.palette[i] = cases[i].entry;
        plan.pixels.push_back(static_cast<std::uint8_t>(i));
    }
    PgxFile pgx = convert(plan);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pgx.value_at(i, 0), cases[i].value) << "entry " << i;
    // Pictures in standard colours carry no palette in the file.
    EXPECT_FALSE(pgx.palette);
}

TEST_F(Convert, CustomPaletteKeepsPixelValuesAndStoresSixBitColours) {
    BmpPlan plan = picture(16, 1);
    plan.palette[5] = {0xFF, 0x80, 0x01, 0};  // nearest standard colour would be 3
    for (int i = 0; i < 16; ++i) plan.pixels.push_back(static_cast<std::uint8_t>(i));
    Options o;
    o.custom_palette = true;
    PgxFile pgx = convert(plan, o);
    // These two bytes are what tells the forms apart: 0x00 0x01 with a palette, 0x09 0x00 without,
    // as in the exact file above.
    EXPECT_EQ(pgx.header[2], 0x00);
    EXPECT_EQ(pgx.header[3], 0x01);
    ASSERT_TRUE(pgx.palette);
    const auto& p = *pgx.palette;
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x00);
    // Value i of a 16-colour VGA mode does not use colour register i throughout: by default 6 goes
    // to register 0x14 and 8 to 15 go to 0x38 to 0x3F. Each slot therefore begins with its
    // register number, and numbering the slots straight from 0 to 15 would set the wrong
    // registers.
    const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[2 + 4 * i], registers[i]) << i;
        EXPECT_EQ(pgx.value_at(i, 0), static_cast<unsigned>(i));
    }
    // A slot is the register, then red, green and blue, while a BMP entry runs blue, green, red.
    // The 8-bit components lose their two lowest bits: 0x01 becomes 0x00, 0x80 becomes 0x20 and
    // 0xFF becomes 0x3F.
    EXPECT_EQ(p[2 + 4 * 5 + 1], 0x00);  // red
    EXPECT_EQ(p[2 + 4 * 5 + 2], 0x20);  // green
    EXPECT_EQ(p[2 + 4 * 5 + 3], 0x3F);  // blue
    // Colour 6 of the standard palette: red 0xA8, green 0x53, blue 0.
    EXPECT_EQ(p[2 + 4 * 6 + 1], 0x2A);
    EXPECT_EQ(p[2 + 4 * 6 + 2], 0x14);
    EXPECT_EQ(p[2 + 4 * 6 + 3], 0x00);
}

TEST_F(Convert, FullScreenSizesAndBlackPictureGivesZeroPlanes) {
    for (bool custom : {false, true}) {
        BmpPlan plan = picture(640, 480);
        plan.pixels.assign(640 * 480, 0);
        Options o;
        o.custom_palette = custom;
        const auto bytes = convert_bytes(make_bmp(plan), o);
        // Without a palette the file has 18 header bytes and 4 planes of 38400 bytes, together
        // 153618. The palette adds 2 bytes and 16 slots of 4, which is 66 more.
        EXPECT_EQ(bytes.size(), custom ? 153'684u : 153'618u);
        PgxFile pgx = parse_pgx(bytes);
        EXPECT_EQ(pgx.left, 0);
        EXPECT_EQ(pgx.top, 0);
        // One plane of the full screen takes 640 * 480 / 8 = 38400 bytes.
        for (const auto& plane : pgx.planes) EXPECT_EQ(plane, std::vector<std::uint8_t>(38'400, 0));
    }
}

// A full-size picture spans three read chunks; every pixel must land in its place.
TEST_F(Convert, EveryPixelOfAFullScreenPictureLandsInItsPlace) {
    BmpPlan plan = picture(640, 480);
    // The term x / 8 keeps the pattern from repeating every 16 pixels: moving a plane byte
    // sideways by k bytes changes its pixels by 9 * k modulo 16, which is 0 only at multiples of
    // 128 pixels. Moving by one row changes them by 3. Data put into a neighbouring byte or row
    // therefore shows up as wrong.
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) plan.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3 + x / 8) % 16));
    PgxFile pgx = convert(plan);
    // Mistakes are counted and reported once, since a check per pixel could print 307200 failures.
    unsigned wrong = 0;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) wrong += pgx.value_at(x, y) != (x * 7 + y * 3 + x / 8) % 16;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Convert, PaletteIsReadBehindEachSupportedInformationHeader) {
    BmpPlan base = picture(16, 3);
    for (unsigned i = 0; i < 48; ++i) base.pixels.push_back(static_cast<std::uint8_t>(i * 5 % 16));
    // With the standard colour in entry 3 the pixel would come out as 3. The changed entry proves
    // that the palette was really read from the file, and from the right place.
    base.palette[3] = {0x00, 0x00, 0xFC, 0};  // maps to 12
    const PgxFile reference = convert(base);
    EXPECT_EQ(reference.value_at(7, 0), 12u);  // pixel value 35 % 16 = 3
    // The palette begins right behind the information header, at offset 14 + 108 = 122 or 14 + 124
    // = 138 instead of 54. Reading it at a fixed offset would take header bytes for colours.
    for (std::uint32_t header_size : {108u, 124u}) {
        BmpPlan plan = base;
        plan.header_size = header_size;
        PgxFile pgx = convert(plan);
        EXPECT_EQ(pgx.planes, reference.planes) << header_size;
    }
    // A gap between palette and pixel data is skipped.
    BmpPlan gap = base;
    // File header, information header, 16 entries of 4 bytes, then 20 bytes of gap: the pixels
    // start at 138. A converter that read on from the palette's end without using the offset would
    // take the gap for pixels.
    gap.pixel_offset = 14 + 40 + 64 + 20;
    EXPECT_EQ(convert(gap).planes, reference.planes);
}

// ImageMagick stores only the colours used; entries past the palette's end
// are black and the pixel data behind a short palette is not taken as colours.
TEST_F(Convert, ShortPaletteEndsAtThePixelDataAndMissingEntriesAreBlack) {
    // A count of 0 stands for the full number of entries, 16 at 4 bits, yet only two are stored.
    // The pixel data starts at 14 + 40 + 8 = 62, and the palette has to end there. Both counts
    // must lead to the same result.
    for (std::uint32_t colours_used : {0u, 2u}) {
        BmpPlan plan = picture(8, 2);
        plan.palette = {{0x00, 0x00, 0xFC, 0}, {0xFC, 0xFC, 0xFC, 0}};
        plan.colours_used = colours_used;
        // The values 5 and 15 point past the two stored entries, so they have to become black in
        // either mode.
        plan.pixels = {0, 1, 5, 15, 15, 15, 15, 15, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
        PgxFile plain = convert(plan);
        EXPECT_EQ(plain.value_at(0, 0), 12u);
        EXPECT_EQ(plain.value_at(1, 0), 15u);
        EXPECT_EQ(plain.value_at(2, 0), 0u);
        EXPECT_EQ(plain.value_at(3, 1), 0u);
        Options o;
        o.custom_palette = true;
        PgxFile custom = convert(plan, o);
        ASSERT_TRUE(custom.palette);
        // The 2 skips the bytes before the slots and the 1 skips the register number. Red 0xFC
        // becomes 0x3F.
        EXPECT_EQ((*custom.palette)[2 + 1], 0x3F);  // entry 0 red
        for (std::size_t i = 2; i < 16; ++i)
            for (std::size_t c = 1; c < 4; ++c) EXPECT_EQ((*custom.palette)[2 + 4 * i + c], 0) << "entry " << i;
    }
    // A colours-used count below the entries stored limits the palette too.
    BmpPlan limited = picture(8, 1);
    // Sixteen entries are stored but only one is declared as used. Pixel value 1 is therefore
    // black, although a white entry 1 is present in the file.
    limited.colours_used = 1;
    limited.palette[1] = {0xFC, 0xFC, 0xFC, 0};
    limited.pixels = {1};
    EXPECT_EQ(convert(limited).value_at(0, 0), 0u);
}

// 1- and 8-bit files and top-down rows hold the same picture as a bottom-up
// 4-bit file with the same palette and pixel values, and convert to the same
// PGX file, with and without the custom palette. The width of 72 leaves a
// 1-bit row of 9 bytes, padded to 12.
TEST_F(Convert, OneAndEightBitFilesAndTopDownRowsConvertLikeTheFourBitFile) {
    constexpr int width = 72, height = 5;
    for (std::uint16_t bits : {1, 4, 8}) {
        // A 1-bit file can only use the values 0 and 1, so its reference is limited to two entries
        // as well. The reference itself remains a 4-bit file stored bottom-up.
        const unsigned values = bits == 1 ? 2 : 16;
        BmpPlan reference = picture(width, height);
        // Adding i / width, the row number, shifts the pattern from one row to the next.
        reference.palette.resize(values);
        for (int i = 0; i < width * height; ++i)
            reference.pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / width) % values));
        for (bool top_down : {false, true}) {
            BmpPlan plan = reference;
            plan.bits_per_pixel = bits;
            // A negative height marks rows stored from the top. The pixel list in the plan is the
            // same in both orders, so only the layout in the file differs.
            if (top_down) plan.height = -height;
            // Entries no pixel uses, in colours of their own.
            if (bits == 8)
                for (int i = 16; i < 256; ++i)
                    plan.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0x40, 0});
            for (bool custom : {false, true}) {
                SCOPED_TRACE(::testing::Message() << bits << " bits" << (top_down ? ", top-down" : "")
                                                  << (custom ? ", custom palette" : ""));
                Options o;
                o.custom_palette = custom;
                // Whole files are compared, so header, position and a stored palette have to agree
                // along with the planes. For 8 bits this also shows that the 240 additional
                // entries, which no pixel uses, leave no trace in the file.
                EXPECT_EQ(convert_bytes(make_bmp(plan), o), convert_bytes(make_bmp(reference), o));
            }
        }
    }
}

// A 256-entry palette whose entry i is blue i, green 255 - i, red i * 7 % 256.
std::vector<std::array<std::uint8_t, 4>> ramp_palette() {
    // Blue differs in each entry, so no two colours are equal and a colour taken from the wrong
    // entry can be noticed.
    std::vector<std::array<std::uint8_t, 4>> palette;
    for (unsigned i = 0; i < 256; ++i)
        palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7), 0});
    return palette;
}

TEST_F(Convert, EightBitEntriesMapToTheirNearestStandardColour) {
    BmpPlan plan = picture(8, 1);
    plan.bits_per_pixel = 8;
    plan.palette = ramp_palette();
    plan.colours_used = 210;
    plan.palette[17] = {0xA8, 0x00, 0x00, 0};  // 1
    plan.palette[200] = {0x00, 0x00, 0xF0, 0};  // 12
    plan.palette[209] = {0xF0, 0xF0, 0xF0, 0};  // 15
    plan.palette.resize(210);
    plan.pixels = {17, 200, 209, 230, 0, 255, 200, 17};  // 230 and 255 lie past the palette: black
    const std::vector<unsigned> want = {1, 12, 15, 0, 10, 0, 12, 1};
    const std::vector<std::uint8_t> bmp = make_bmp(plan);
    MemorySource image(bmp, "in.bmp");
    const PgxImage pgx = logo_of(image, {});
    const PgxFile file = parse_pgx(pgx.encode());
    for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(file.value_at(x, 0), want[x]) << "pixel " << x;
    ASSERT_EQ(pgx.colour_map.size(), 210u);
    EXPECT_EQ(pgx.colour_map[17], 1);
    EXPECT_EQ(pgx.colour_map[200], 12);
    EXPECT_EQ(pgx.colour_map[209], 15);
    EXPECT_EQ(pgx.colour_map[0], 10);  // blue 0, green 255, red 0
}

// With the custom palette the picture may use 16 entries. All below 16: the
// indices are kept; otherwise the entries used are numbered from 0 in
// ascending order. The palette slots no entry fills are black.
TEST_F(Convert, CustomPaletteKeepsOrRenumbersTheEntriesUsed) {
    const auto ramp = ramp_palette();
    struct Case {
        const char* what;
        std::uint16_t bits;
        std::uint32_t colours_used;
        std::vector<std::uint8_t> pixels;
        std::vector<unsigned> values;                   // per pixel
        std::vector<std::pair<unsigned, int>> slots;    // colour value, BMP entry (-1: black)
        std::vector<std::pair<unsigned, unsigned>> map;  // BMP entry, colour value; all others: none
    };
    const Case cases[] = {
        {"8 bits, entries used below 16: kept", 8, 0, {0, 5, 15, 5, 0, 0, 15, 5}, {0, 5, 15, 5, 0, 0, 15, 5},
         {{0, 0}, {1, 1}, {5, 5}, {15, 15}}, {}},
        {"8 bits, three entries renumbered", 8, 0, {200, 3, 20, 3, 200, 200, 20, 3}, {2, 0, 1, 0, 2, 2, 1, 0},
         {{0, 3}, {1, 20}, {2, 200}, {3, -1}, {15, -1}}, {{3, 0}, {20, 1}, {200, 2}}},
        {"8 bits, an entry past a short palette is black", 8, 100, {1, 250, 1, 1, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 0, 0, 0},
         {{0, 1}, {1, -1}}, {{1, 0}}},
        {"1 bit, the two entries kept", 1, 0, {1, 0, 1, 1, 0, 0, 1, 0}, {1, 0, 1, 1, 0, 0, 1, 0},
         {{0, 0}, {1, 1}, {2, -1}, {15, -1}}, {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BmpPlan plan = picture(8, 1);
        plan.bits_per_pixel = c.bits;
        plan.palette.assign(ramp.begin(), ramp.begin() + (c.bits == 1 ? 2 : c.colours_used ? c.colours_used : 256));
        plan.colours_used = c.colours_used;
        plan.pixels = c.pixels;
        const std::vector<std::uint8_t> bmp = make_bmp(plan);
        MemorySource source(bmp, "in.bmp");
        const PgxImage pgx = logo_of(source, {absent, absent, true});
        const PgxFile file = parse_pgx(pgx.encode());
        for (unsigned x = 0; x < 8; ++x) EXPECT_EQ(file.value_at(x, 0), c.values[x]) << "pixel " << x;
        ASSERT_TRUE(file.palette);
        for (const auto& [value, entry] : c.slots) {
            const std::uint8_t* slot = file.palette->data() + 2 + 4 * value;
            const std::array<std::uint8_t, 4> colour = entry < 0 ? std::array<std::uint8_t, 4>{} : ramp[entry];
            EXPECT_EQ(slot[1], colour[2] >> 2) << "colour value " << value;
            EXPECT_EQ(slot[2], colour[1] >> 2) << "colour value " << value;
            EXPECT_EQ(slot[3], colour[0] >> 2) << "colour value " << value;
        }
        ASSERT_EQ(pgx.colour_map.size(), plan.palette.size());
        for (std::size_t i = 0; i < pgx.colour_map.size(); ++i) {
            unsigned want = PgxImage::no_colour;
            if (c.map.empty() && i < 16) want = static_cast<unsigned>(i);  // kept
            for (const auto& [entry, value] : c.map)
                if (entry == i) want = value;
            EXPECT_EQ(pgx.colour_map[i], want) << "entry " << i;
        }
    }
}

TEST_F(Convert, CustomPaletteTakesSixteenEntriesAndRefusesSeventeen) {
    for (unsigned used : {16u, 17u}) {
        BmpPlan plan = picture(32, 1);
        plan.bits_per_pixel = 8;
        plan.palette = ramp_palette();
        for (unsigned x = 0; x < 32; ++x) plan.pixels.push_back(static_cast<std::uint8_t>(100 + x % used));
        const std::vector<std::uint8_t> bmp = make_bmp(plan);
        if (used == 16) {
            const PgxFile pgx = parse_pgx(convert_bytes(bmp, {absent, absent, true}));
            for (unsigned x = 0; x < 32; ++x) EXPECT_EQ(pgx.value_at(x, 0), x % 16) << "pixel " << x;
            continue;
        }
        const Failure f = refusal(bmp, true);
        EXPECT_EQ(f.message(), "Invalid BMP file");
        EXPECT_EQ(f.code(), ExitCode::InvalidInput);
        EXPECT_EQ(f.detail(), "The picture uses 17 palette entries: a custom palette holds at most 16");
        // The standard colours take any number.
        EXPECT_NO_THROW(convert_bytes(bmp));
    }
}

// The record tells what became of each entry of a 4-bit palette.
TEST_F(Convert, FourBitColourMapHasOneValuePerPaletteEntry) {
    BmpPlan plan = picture(8, 1);
    plan.palette = {{0x00, 0x00, 0xFC, 0}, {0xFC, 0xFC, 0xFC, 0}, {0xA8, 0x00, 0x00, 0}};
    const std::vector<std::uint8_t> bmp = make_bmp(plan);
    for (bool custom : {false, true}) {
        MemorySource source(bmp, "in.bmp");
        const PgxImage pgx = logo_of(source, {absent, absent, custom});
        const std::vector<std::uint8_t> want = custom ? std::vector<std::uint8_t>{0, 1, 2} : std::vector<std::uint8_t>{12, 15, 1};
        EXPECT_EQ(pgx.colour_map, want);
    }
}

// The sample logo shipped for the quick start is in the accepted form and,
// drawn in the standard colours, keeps all 16 of them.
TEST_F(Convert, BundledSampleLogoConverts) {
    const auto sample = test::read_file(std::string(ZOZO_SOURCE_DIR) + "/examples/logo.bmp");
    PgxFile pgx = parse_pgx(convert_bytes(sample));
    EXPECT_EQ(pgx.width, 320);
    EXPECT_EQ(pgx.height, 120);
    // The centred position: (640 - 320) / 2 = 160 and (480 - 120) / 2 = 180.
    EXPECT_EQ(pgx.left, 160);
    EXPECT_EQ(pgx.top, 180);
    // A value put together from four planes lies between 0 and 15, so it can serve as an index
    // here. The count then shows whether each of the 16 values occurs somewhere in the picture.
    std::array<bool, 16> used{};
    for (unsigned y = 0; y < pgx.height; ++y)
        for (unsigned x = 0; x < pgx.width; ++x) used[pgx.value_at(x, y)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 16);
}

}  // namespace
}  // namespace zozo::logo
