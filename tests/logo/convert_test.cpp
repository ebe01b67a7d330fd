#include "logo/convert.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "pgx_reader.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"

namespace zozo::logo {
namespace {

using test::BmpPlan;
using test::make_bmp;
using test::parse_pgx;
using test::PgxFile;

constexpr std::uint16_t absent = 0xFFFF;

struct Options {
    std::uint16_t x = absent;
    std::uint16_t y = absent;
    std::uint16_t colour_high = absent;
    std::uint16_t colour_low = absent;
    bool custom_palette = false;
};

class Convert : public ::testing::Test {
protected:
    std::string bmp_path() const { return (dir / "in.bmp").string(); }
    std::string pgx_path() const { return (dir / "out.pgx").string(); }

    std::vector<std::uint8_t> convert_bytes(const std::vector<std::uint8_t>& bmp, const Options& o = {}) {
        test::write_file(bmp_path(), bmp);
        convert_bmp_to_pgx(bmp_path(), pgx_path(), o.x, o.y, o.colour_high, o.colour_low, false, o.custom_palette,
                           {});
        return test::read_file(pgx_path());
    }
    PgxFile convert(const BmpPlan& plan, const Options& o = {}) { return parse_pgx(convert_bytes(make_bmp(plan), o)); }

    // The failure a conversion of `bmp` throws; fails the test if none.
    Failure refusal(const std::vector<std::uint8_t>& bmp, bool custom_palette = false) {
        test::write_file(bmp_path(), bmp);
        try {
            convert_bmp_to_pgx(bmp_path(), pgx_path(), absent, absent, absent, absent, false, custom_palette, {});
        } catch (const Failure& f) {
            return f;
        }
        ADD_FAILURE() << "conversion succeeded";
        return Failure("none", ExitCode::Ok);
    }

    test::TempDir dir;
};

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

TEST_F(Convert, ColourByteTakesNibblesFrom0To15AndKeepsTheDefaultsOtherwise) {
    struct Case {
        std::uint16_t high, low;
        std::uint8_t byte;
    };
    const Case cases[] = {{15, 0, 0xF0}, {16, 16, 0x0F}, {absent, absent, 0x0F}, {3, 12, 0x3C}, {0, absent, 0x0F}};
    for (const auto& c : cases) {
        Options o;
        o.colour_high = c.high;
        o.colour_low = c.low;
        EXPECT_EQ(convert(picture(8, 1), o).header[9], c.byte) << c.high << " " << c.low;
    }
}

// Top row 0..15, bottom row 15..0, standard colours: the exact file.
TEST_F(Convert, SmallPictureGivesExactPgxBytes) {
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
    plan.palette.assign(16, {0, 0, 0, 0});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        plan.palette[i] = cases[i].entry;
        plan.pixels.push_back(static_cast<std::uint8_t>(i));
    }
    PgxFile pgx = convert(plan);
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(pgx.value_at(i, 0), cases[i].value) << "entry " << i;
    EXPECT_FALSE(pgx.palette);
}

TEST_F(Convert, CustomPaletteKeepsPixelValuesAndStoresSixBitColours) {
    BmpPlan plan = picture(16, 1);
    plan.palette[5] = {0xFF, 0x80, 0x01, 0};  // nearest standard colour would be 3
    for (int i = 0; i < 16; ++i) plan.pixels.push_back(static_cast<std::uint8_t>(i));
    Options o;
    o.custom_palette = true;
    PgxFile pgx = convert(plan, o);
    EXPECT_EQ(pgx.header[2], 0x00);
    EXPECT_EQ(pgx.header[3], 0x01);
    ASSERT_TRUE(pgx.palette);
    const auto& p = *pgx.palette;
    EXPECT_EQ(p[0], 0x10);
    EXPECT_EQ(p[1], 0x00);
    const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p[2 + 4 * i], registers[i]) << i;
        EXPECT_EQ(pgx.value_at(i, 0), static_cast<unsigned>(i));
    }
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
        EXPECT_EQ(bytes.size(), custom ? 153'684u : 153'618u);
        PgxFile pgx = parse_pgx(bytes);
        EXPECT_EQ(pgx.left, 0);
        EXPECT_EQ(pgx.top, 0);
        for (const auto& plane : pgx.planes) EXPECT_EQ(plane, std::vector<std::uint8_t>(38'400, 0));
    }
}

// A full-size picture spans three read chunks; every pixel must land in its place.
TEST_F(Convert, EveryPixelOfAFullScreenPictureLandsInItsPlace) {
    BmpPlan plan = picture(640, 480);
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) plan.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3 + x / 8) % 16));
    PgxFile pgx = convert(plan);
    unsigned wrong = 0;
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) wrong += pgx.value_at(x, y) != (x * 7 + y * 3 + x / 8) % 16;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Convert, PaletteIsReadBehindEachSupportedInformationHeader) {
    BmpPlan base = picture(16, 3);
    for (unsigned i = 0; i < 48; ++i) base.pixels.push_back(static_cast<std::uint8_t>(i * 5 % 16));
    base.palette[3] = {0x00, 0x00, 0xFC, 0};  // maps to 12
    const PgxFile reference = convert(base);
    EXPECT_EQ(reference.value_at(7, 0), 12u);  // pixel value 35 % 16 = 3
    for (std::uint32_t header_size : {108u, 124u}) {
        BmpPlan plan = base;
        plan.header_size = header_size;
        PgxFile pgx = convert(plan);
        EXPECT_EQ(pgx.planes, reference.planes) << header_size;
    }
    // A gap between palette and pixel data is skipped.
    BmpPlan gap = base;
    gap.pixel_offset = 14 + 40 + 64 + 20;
    EXPECT_EQ(convert(gap).planes, reference.planes);
}

// ImageMagick stores only the colours used; entries past the palette's end
// are black and the pixel data behind a short palette is not taken as colours.
TEST_F(Convert, ShortPaletteEndsAtThePixelDataAndMissingEntriesAreBlack) {
    for (std::uint32_t colours_used : {0u, 2u}) {
        BmpPlan plan = picture(8, 2);
        plan.palette = {{0x00, 0x00, 0xFC, 0}, {0xFC, 0xFC, 0xFC, 0}};
        plan.colours_used = colours_used;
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
        EXPECT_EQ((*custom.palette)[2 + 1], 0x3F);  // entry 0 red
        for (std::size_t i = 2; i < 16; ++i)
            for (std::size_t c = 1; c < 4; ++c) EXPECT_EQ((*custom.palette)[2 + 4 * i + c], 0) << "entry " << i;
    }
    // A colours-used count below the entries stored limits the palette too.
    BmpPlan limited = picture(8, 1);
    limited.colours_used = 1;
    limited.palette[1] = {0xFC, 0xFC, 0xFC, 0};
    limited.pixels = {1};
    EXPECT_EQ(convert(limited).value_at(0, 0), 0u);
}

TEST_F(Convert, RefusesEveryUnsupportedFormBeforeUsingAPixel) {
    struct Case {
        const char* what;
        BmpPlan plan;
        const char* detail;
    };
    auto with = [](auto change) {
        BmpPlan plan = picture(16, 2);
        change(plan);
        return plan;
    };
    const Case cases[] = {
        {"12-byte header", with([](BmpPlan& s) { s.header_size = 12; }), "Information header of 12 bytes"},
        {"64-byte header", with([](BmpPlan& s) { s.header_size = 64; }), "Information header of 64 bytes"},
        {"1 bit", with([](BmpPlan& s) { s.bits_per_pixel = 1; }), "1 bits per pixel"},
        {"8 bits", with([](BmpPlan& s) { s.bits_per_pixel = 8; }), "8 bits per pixel"},
        {"24 bits", with([](BmpPlan& s) { s.bits_per_pixel = 24; s.palette.clear(); }), "24 bits per pixel"},
        {"RLE4", with([](BmpPlan& s) { s.compression = 2; }), "Compression method 2"},
        {"two planes", with([](BmpPlan& s) { s.planes = 2; }), "2 colour planes"},
        {"top-down", with([](BmpPlan& s) { s.height = -2; }), "top-down"},
        {"width 0", with([](BmpPlan& s) { s.width = 0; }), "Width 0:"},
        {"width 4", with([](BmpPlan& s) { s.width = 4; }), "Width 4:"},
        {"width 12", with([](BmpPlan& s) { s.width = 12; }), "multiple of 8"},
        {"width 648", with([](BmpPlan& s) { s.width = 648; }), "Width 648:"},
        {"width 65544", with([](BmpPlan& s) { s.width = 65544; }), "Width 65544:"},
        {"width -8", with([](BmpPlan& s) { s.width = -8; }), "Width -8:"},
        {"height 0", with([](BmpPlan& s) { s.height = 0; }), "Height 0:"},
        {"height 481", with([](BmpPlan& s) { s.height = 481; }), "Height 481:"},
        {"height 65537", with([](BmpPlan& s) { s.height = 65537; }), "Height 65537:"},
        {"pixels in header", with([](BmpPlan& s) { s.pixel_offset = 50; }), "Pixel data offset 50"},
        {"pixels in 124-byte header", with([](BmpPlan& s) { s.header_size = 124; s.pixel_offset = 120; }),
         "Pixel data offset 120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Failure f = refusal(make_bmp(c.plan));
        EXPECT_EQ(f.message(), "Invalid BMP file");
        EXPECT_EQ(f.code(), ExitCode::InvalidInput);
        EXPECT_FALSE(f.has_file());
        EXPECT_NE(f.detail().find(c.detail), std::string::npos) << f.detail();
        EXPECT_EQ(test::read_file(pgx_path()).size(), 0u);
    }
    std::vector<std::uint8_t> not_bmp = make_bmp(picture(16, 2));
    not_bmp[1] = 'A';
    for (const auto& bytes : {not_bmp, std::vector<std::uint8_t>{'B'}, std::vector<std::uint8_t>{}}) {
        Failure f = refusal(bytes);
        EXPECT_EQ(f.code(), ExitCode::InvalidInput);
        EXPECT_EQ(f.detail(), "The file does not start with \"BM\"");
    }
}

TEST_F(Convert, RefusesAFileCutShortAnywhere) {
    for (std::uint32_t header_size : {40u, 124u}) {
        BmpPlan plan = picture(64, 3);
        plan.header_size = header_size;
        const std::vector<std::uint8_t> whole = make_bmp(plan);
        const std::size_t palette = 14 + header_size;
        const std::size_t pixels = palette + 64;
        ASSERT_EQ(whole.size(), pixels + 96);
        const std::pair<std::size_t, const char*> cuts[] = {
            {10, "header"},          {17, "header"},         {53, "header"},
            {palette - 1, "header"}, {palette, "palette"},   {pixels - 1, "palette"},
            {pixels, "pixel data"},  {pixels + 40, "pixel data"}, {whole.size() - 1, "pixel data"},
        };
        for (const auto& [length, part] : cuts) {
            SCOPED_TRACE(::testing::Message() << "header " << header_size << " cut at " << length);
            for (bool custom : {false, true}) {
                Failure f = refusal({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)}, custom);
                EXPECT_EQ(f.message(), "Invalid BMP file");
                EXPECT_EQ(f.code(), ExitCode::InvalidInput);
                EXPECT_EQ(f.detail(), std::string("File cut short in its ") + part);
                EXPECT_EQ(test::read_file(pgx_path()).size(), 0u);
            }
        }
    }
}

TEST_F(Convert, FileFailuresNameTheFileAsPassed) {
    test::write_file(bmp_path(), make_bmp(picture(8, 1)));
    const std::string missing_dir = (dir / "no" / "out.pgx").string();
    const std::string link = (dir / "link.pgx").string();
    const std::string target = (dir / "target").string();
    test::write_file(target, std::string("keep"));
    std::filesystem::create_symlink(target, link);
    struct Case {
        std::string bmp, pgx, failing;
    };
    const Case cases[] = {
        {(dir / "none.bmp").string(), pgx_path(), (dir / "none.bmp").string()},
        {dir.path().string(), pgx_path(), dir.path().string()},  // a directory
        {bmp_path(), missing_dir, missing_dir},
        {bmp_path(), link, link},
        {bmp_path(), dir.path().string(), dir.path().string()},
    };
    for (const auto& c : cases) {
        try {
            convert_bmp_to_pgx(c.bmp, c.pgx, absent, absent, absent, absent, false, false, {});
            ADD_FAILURE() << "no failure for " << c.failing;
        } catch (const Failure& f) {
            EXPECT_TRUE(f.has_file());
            EXPECT_EQ(f.file_name(), c.failing);
            EXPECT_EQ(f.message(), "File I/O error");
            EXPECT_EQ(f.code(), ExitCode::FileIo);
        }
    }
    EXPECT_EQ(test::read_file(target), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
}

// Converts with the file size limited to `limit` bytes (a write past it fails
// instead of raising SIGXFSZ) and exits with 42 if the PGX file's error came.
[[noreturn]] void convert_with_size_limit(const std::string& bmp, const std::string& pgx, rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(2);
    try {
        convert_bmp_to_pgx(bmp, pgx, absent, absent, absent, absent, false, false, {});
    } catch (const Failure& f) {
        _exit(f.has_file() && f.file_name() == pgx ? 42 : 1);
    }
    _exit(0);
}

// A write that stops short is the PGX file's error: in the header, the
// geometry, or part way through a plane.
TEST_F(Convert, FailedPgxWriteIsThePgxFilesError) {
    test::write_file(bmp_path(), make_bmp(picture(64, 8)));
    for (rlim_t limit : {5, 12, 100})
        EXPECT_EXIT(convert_with_size_limit(bmp_path(), pgx_path(), limit), ::testing::ExitedWithCode(42), "")
            << "limit " << limit;
}

TEST_F(Convert, NamesAreCutAfter128Characters) {
    const std::string prefix = dir.path().string() + "/";
    ASSERT_LT(prefix.size(), 120u);
    const std::string bmp = prefix + std::string(128 - prefix.size(), 'b');
    const std::string pgx = prefix + std::string(128 - prefix.size(), 'p');
    test::write_file(bmp, make_bmp(picture(8, 1)));
    convert_bmp_to_pgx(bmp + "ignored", pgx + std::string("x\0y", 3), absent, absent, absent, absent, false, false,
                       {});
    EXPECT_EQ(test::read_file(pgx).size(), 18u + 4u);
    EXPECT_EQ(dir.entries().size(), 2u);
    // A NUL ends a name before that.
    convert_bmp_to_pgx(bmp + std::string("\0tail", 5), pgx_path() + std::string("\0tail", 5), absent, absent, absent,
                       absent, false, false, {});
    EXPECT_EQ(test::read_file(pgx_path()).size(), 22u);
}

TEST_F(Convert, PreviewHookSeesTheWrittenPictureOnlyWhenAsked) {
    BmpPlan plan = picture(24, 5);
    for (unsigned i = 0; i < 120; ++i) plan.pixels.push_back(static_cast<std::uint8_t>(i * 11 % 16));
    plan.palette[6] = {0x10, 0x20, 0x40, 0};
    test::write_file(bmp_path(), make_bmp(plan));
    for (bool custom : {false, true}) {
        int calls = 0;
        LogoPicture seen;
        std::array<std::vector<std::uint8_t>, 4> seen_planes;
        std::size_t size_at_call = 0;
        auto hook = [&](const LogoPicture& p) {
            ++calls;
            seen = p;
            for (std::size_t k = 0; k < 4; ++k) seen_planes[k].assign(p.planes[k], p.planes[k] + p.bytes_per_row * p.height);
            size_at_call = test::read_file(pgx_path()).size();
        };
        convert_bmp_to_pgx(bmp_path(), pgx_path(), 100, absent, absent, absent, false, custom, hook);
        EXPECT_EQ(calls, 0);
        convert_bmp_to_pgx(bmp_path(), pgx_path(), 100, absent, absent, absent, true, custom, hook);
        ASSERT_EQ(calls, 1);
        const auto bytes = test::read_file(pgx_path());
        EXPECT_EQ(size_at_call, bytes.size());
        PgxFile pgx = parse_pgx(bytes);
        EXPECT_EQ(seen.width, 24);
        EXPECT_EQ(seen.height, 5);
        EXPECT_EQ(seen.bytes_per_row, 3);
        EXPECT_EQ(seen.left, 100);
        EXPECT_EQ(seen.top, 237);
        EXPECT_EQ(seen.custom_palette, custom);
        EXPECT_EQ(seen_planes, pgx.planes);
        if (custom) {
            ASSERT_TRUE(pgx.palette);
            EXPECT_EQ(seen.palette, *pgx.palette);
        }
    }
}

// The sample logo shipped for the quick start is in the accepted form and,
// drawn in the standard colours, keeps all 16 of them.
TEST_F(Convert, BundledSampleLogoConverts) {
    const std::string sample = std::string(ZOZO_SOURCE_DIR) + "/examples/logo.bmp";
    convert_bmp_to_pgx(sample, pgx_path(), absent, absent, absent, absent, false, false, {});
    PgxFile pgx = parse_pgx(test::read_file(pgx_path()));
    EXPECT_EQ(pgx.width, 320);
    EXPECT_EQ(pgx.height, 120);
    EXPECT_EQ(pgx.left, 160);
    EXPECT_EQ(pgx.top, 180);
    std::array<bool, 16> used{};
    for (unsigned y = 0; y < pgx.height; ++y)
        for (unsigned x = 0; x < pgx.width; ++x) used[pgx.value_at(x, y)] = true;
    EXPECT_EQ(std::count(used.begin(), used.end(), true), 16);
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST_F(Convert, FilesAreClosedOnEveryPath) {
    const std::size_t before = open_descriptors();
    BmpPlan bad = picture(16, 2);
    bad.bits_per_pixel = 8;
    refusal(make_bmp(bad));
    const auto good = make_bmp(picture(16, 2));
    refusal({good.begin(), good.end() - 1});
    test::write_file(bmp_path(), good);
    EXPECT_THROW(convert_bmp_to_pgx(bmp_path(), pgx_path(), absent, absent, absent, absent, true, false,
                                    [](const LogoPicture&) { throw Failure("Memory allocation error", ExitCode::Memory); }),
                 Failure);
    convert_bmp_to_pgx(bmp_path(), pgx_path(), absent, absent, absent, absent, false, false, {});
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace zozo::logo
