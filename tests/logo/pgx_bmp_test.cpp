// A PGX logo read back, and written out again as a BMP that converts back
// to the same PGX.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "logo/bmp.hpp"
#include "logo/logo_of.hpp"
#include "logo/pgx.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::logo {
namespace {

using test::ExitCode;
using test::Failure;

using Bytes = std::vector<std::uint8_t>;

// A picture whose colour values follow a pattern, with or without a palette.
PgxImage pattern_picture(std::uint16_t width, std::uint16_t height, std::uint16_t left, std::uint16_t top,
                         bool with_palette) {
    PgxImage pgx;
    pgx.width = width;
    pgx.height = height;
    pgx.left = left;
    pgx.top = top;
    // Width and height must be set before this: the plane size comes from the geometry. The planes
    // start at zero because the loop below only sets bits.
    for (auto& plane : pgx.planes) plane.assign(pgx.plane_size(), 0);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // The mix of x, y and x / 5 makes neighbouring rows and columns differ, so a shifted
            // or swapped pixel changes the bytes. At x = 10, y = 0 the value is (70 + 0 + 2) % 16
            // = 8.
            const unsigned v = (x * 7 + y * 3 + x / 5) % 16;
            // Bit k of the value goes to plane k, with the leftmost pixel in the top bit of its
            // byte. Value 8 at x = 10 sets only plane 3, byte 1, mask 0x80 >> 2 = 0x20.
            for (unsigned k = 0; k < 4; ++k)
                if ((v >> k) & 1) pgx.planes[k][y * pgx.bytes_per_row() + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    if (with_palette) {
        std::array<std::uint8_t, PgxImage::palette_size> palette{};
        put_u16le(palette.data(), 16);
        // A BMP palette has no room for these register numbers, so the round trip through BMP
        // matches only if they equal the ones the converter writes itself.
        const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
        for (unsigned i = 0; i < 16; ++i) {
            std::uint8_t* e = palette.data() + 2 + 4 * i;
            e[0] = registers[i];
            // All three components stay within 6 bits: red runs from 1 to 61, green from 63 down
            // to 18, blue wraps at 64. No two entries share a red, so a misplaced entry shows.
            e[1] = static_cast<std::uint8_t>(i * 4 + 1);
            e[2] = static_cast<std::uint8_t>(63 - i * 3);
            e[3] = static_cast<std::uint8_t>((i * 13) % 64);
        }
        pgx.palette = palette;
    }
    return pgx;
}

TEST(PgxRoundTrip, DecodeGivesBackWhatWasEncoded) {
    for (bool with_palette : {false, true}) {
        // A top of 300 needs both bytes of its field, so losing the high byte would be noticed.
        const PgxImage pgx = pattern_picture(48, 5, 17, 300, with_palette);
        const Bytes bytes = pgx.encode();
        const PgxImage back = decode_pgx(bytes);
        EXPECT_EQ(back.encode(), bytes);
        EXPECT_EQ(back.custom_palette(), with_palette);
        EXPECT_EQ(back.left, 17);
        EXPECT_EQ(back.top, 300);
    }
}

TEST(PgxRoundTrip, BmpConvertsBackToTheSamePgx) {
    struct Case {
        std::uint16_t width, height, left, top;
        bool palette;
    };
    // The last case starts at 600, 470 and reaches past the screen's edges; the position is kept
    // as given, not checked against the size.
    const Case cases[] = {
        {320, 120, 160, 180, false}, {320, 120, 160, 180, true}, {8, 1, 0, 0, false},
        {640, 480, 0, 0, true},      {200, 99, 600, 470, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.palette ? " custom" : ""));
        const PgxImage pgx = pattern_picture(c.width, c.height, c.left, c.top, c.palette);
        const Bytes bmp = encode_bmp(pgx);
        // 118 is 14 + 40 bytes of headers and 16 palette entries of 4 bytes. Widths are multiples
        // of 8, so a 4-bit row of width / 2 bytes needs no padding: 320 x 120 gives 118 + 160 *
        // 120 = 19318.
        ASSERT_EQ(bmp.size(), 118u + c.width / 2u * c.height);
        EXPECT_EQ(get_u32le(&bmp[14]), 40u);
        EXPECT_EQ(get_u16le(&bmp[28]), 4u);
        EXPECT_EQ(get_u32le(&bmp[46]), 16u);
        MemorySource source(bmp, "logo.bmp");
        // The BMP does not carry the logo's screen position, nor whether its palette is custom, so
        // both are passed in again.
        EXPECT_EQ(logo_of(source, {c.left, c.top, c.palette}).encode(), pgx.encode());
    }
}

TEST(PgxRoundTrip, PaletteShowsSixBitComponentsAsEightBits) {
    const PgxImage pgx = pattern_picture(8, 1, 0, 0, true);
    const Bytes bmp = encode_bmp(pgx);
    // Entry 15: red 61, green 18, blue 3 (6 bits) as blue, green, red, 0.
    const std::uint8_t* entry = &bmp[54 + 4 * 15];
    // The top two bits are repeated at the bottom, so 0 stays 0 and 63 becomes 255. Here 61
    // becomes 247, and 247 >> 2 gives 61 again, which keeps the round trip exact.
    EXPECT_EQ(entry[0], (3 << 2) | (3 >> 4));
    EXPECT_EQ(entry[1], (18 << 2) | (18 >> 4));
    EXPECT_EQ(entry[2], (61 << 2) | (61 >> 4));
    EXPECT_EQ(entry[3], 0);
    // Without a palette: the reference colours.
    const Bytes plain = encode_bmp(pattern_picture(8, 1, 0, 0, false));
    // The reference colours are stored as 0xFC, not widened to 0xFF as a 6-bit 63 would be. No
    // pixel of this 8 x 1 picture has value 9, so the palette is written whole, whatever the
    // pixels use.
    EXPECT_EQ(plain[54 + 4 * 9], 0xFC);
    EXPECT_EQ(plain[54 + 4 * 9 + 1], 0x00);
    EXPECT_EQ(plain[54 + 4 * 9 + 2], 0x00);
}

// ImageMagick reads the BMP as the picture it is.
TEST(PgxRoundTrip, ImageMagickReadsTheBmp) {
    ZOZO_REQUIRE_TOOL(identify, "identify");
    test::TempDir dir;
    test::write_file(dir / "logo.bmp", encode_bmp(pattern_picture(64, 9, 0, 0, false)));
    const auto r = test::run_process(identify, {"-format", "%w %h %[bit-depth] %[colors]", "logo.bmp"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The pattern reaches all 16 values within the first 19 columns of row 0, hence 16 colours.
    EXPECT_EQ(r.out, "64 9 8 16");
}

TEST(PgxDecode, RefusesWhatIsNotAPgxPicture) {
    // 34 bytes: a 10-byte header, 8 bytes of geometry and four planes of 2 rows by 2 bytes. Each
    // case below spoils a copy of it.
    const Bytes good = pattern_picture(16, 2, 0, 0, false).encode();
    const auto with = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string detail;
    };
    // Each case breaks one rule. Width 648 is a multiple of 8, so only the upper limit can refuse
    // it; the cut palette block has 60 bytes in all, where header and palette alone take 10 + 66.
    const Case cases[] = {
        {"too short", Bytes(good.begin(), good.begin() + 17), "The data holds 17 bytes, too few for a PGX picture"},
        {"no signature", with([](Bytes& b) { b[1] = 'X'; }), "The data does not start with \"PG\""},
        {"unknown palette code", with([](Bytes& b) { b[2] = 0x07; }), "Palette code 0x0007: only 0x0009 and 0x0100 are known"},
        {"palette block cut", with([](Bytes& b) { b[2] = 0x00, b[3] = 0x01, b.resize(60); }),
         "The data ends inside its palette block"},
        {"width not a multiple of 8", with([](Bytes& b) { b[10] = 12; }), "Width 12: it must be a multiple of 8"},
        {"width 648", with([](Bytes& b) { put_u16le(&b[10], 648); }), "Width 648:"},
        {"height 0", with([](Bytes& b) { b[12] = 0; }), "Height 0: it must be from 1 to 480"},
        {"one byte short", Bytes(good.begin(), good.end() - 1), "The geometry 16 x 2 needs 34 bytes but the data holds 33"},
        {"one byte over", with([](Bytes& b) { b.push_back(0); }), "The geometry 16 x 2 needs 34 bytes but the data holds 35"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decode_pgx(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Invalid PGX picture");
            EXPECT_EQ(f.code(), ExitCode::InvalidInput);
            // Only the start of the detail is compared, which lets a case such as "Width 648:"
            // leave out the rest.
            EXPECT_EQ(f.detail().rfind(c.detail, 0), 0u) << f.detail();
        }
    }
}

}  // namespace
}  // namespace zozo::logo
