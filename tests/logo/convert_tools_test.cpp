// BMP files written by real image tools (netpbm, ImageMagick) from pictures
// of coloured rectangles, at 1, 4 and 8 bits per pixel, converted and checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "logo/logo_of.hpp"
#include "pgx_reader.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::logo {
namespace {

using test::ExitCode;
using test::Failure;

struct Rect {
    unsigned x0, y0, x1, y1;          // columns x0 to x1 - 1, rows y0 to y1 - 1
    std::array<std::uint8_t, 3> rgb;  // standard VGA colours
    unsigned value;                   // their colour value
};

// A picture of rectangles on black.
struct Picture {
    unsigned width, height;
    std::vector<Rect> rects;

    const Rect* rect_at(unsigned x, unsigned y) const {
        for (const auto& r : rects)
            if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return &r;
        return nullptr;
    }
    std::array<std::uint8_t, 3> rgb_at(unsigned x, unsigned y) const {
        const Rect* r = rect_at(x, y);
        return r ? r->rgb : std::array<std::uint8_t, 3>{};
    }
};

// Seven colours.
const Picture rectangles{72, 40, {
    {8, 4, 24, 16, {0xA8, 0x00, 0x00}, 4},    // red
    {32, 8, 56, 28, {0x00, 0xFC, 0x00}, 10},  // light green
    {0, 30, 16, 40, {0x00, 0x00, 0xA8}, 1},   // blue
    {40, 32, 64, 40, {0xFC, 0xFC, 0x00}, 14}, // yellow
    {24, 20, 32, 36, {0xFC, 0xFC, 0xFC}, 15}, // white
    {64, 0, 72, 8, {0xA8, 0x53, 0x00}, 6},    // brown
}};

// Two colours: white on the left half, blue on the right.
const Picture two_colours{64, 8, {
    {0, 0, 32, 8, {0xFC, 0xFC, 0xFC}, 15},
    {32, 0, 64, 8, {0x00, 0x00, 0xA8}, 1},
}};

// The programs a tool's command line needs, and pnmtopng for the input.
std::vector<std::string> needed_programs(const std::string& names) {
    std::vector<std::string> out{"pnmtopng"};
    std::istringstream words(names);
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

// Writes the picture as in.png (via a PPM and pnmtopng) into `dir`, with
// `extra` pixels of their own colours in row 0 from column 0 on.
void write_png(const test::TempDir& dir, const Picture& picture,
               const std::vector<std::array<std::uint8_t, 3>>& extra = {}) {
    std::string ppm = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const auto rgb = y == 0 && x < extra.size() ? extra[x] : picture.rgb_at(x, y);
            for (int c = 0; c < 3; ++c) ppm.push_back(static_cast<char>(rgb[c]));
        }
    test::write_file(dir / "in.ppm", ppm);
    auto made = test::run_process("/bin/sh", {"-c", "pnmtopng in.ppm > in.png"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
}

// A 256-colour palette for ppmtobmp -mapfile: colours that no picture uses,
// then the seven colours of `rectangles` (black first) at indices 249 to 255,
// so that a BMP written with it uses only indices above 15.
void write_high_map(const test::TempDir& dir) {
    std::string ppm = "P6\n256 1\n255\n";
    for (unsigned i = 0; i < 249; ++i) ppm += {static_cast<char>(i), 7, 9};
    ppm += {0, 0, 0};
    for (const auto& r : rectangles.rects)
        for (int c = 0; c < 3; ++c) ppm.push_back(static_cast<char>(r.rgb[c]));
    test::write_file(dir / "map.ppm", ppm);
}

struct Tool {
    const char* id;
    const Picture* picture;
    const char* needs;
    const char* command;
    std::uint32_t header_size;  // what the tool writes
    std::uint16_t bits;
    int tolerance;              // the tool's colour error, in 6-bit units
    bool high_indices = false;  // the pixels use palette entries above 15 only
};

// ImageMagick's -depth 4 stores 4 bits per colour component (0xA8 becomes 0x99).
const Tool tools[] = {
    {"Netpbm", &rectangles, "pngtopnm pnmquant ppmtobmp", "pngtopnm in.png | pnmquant 16 | ppmtobmp -bpp=4 > out.bmp",
     40, 4, 0},
    {"ImageMagickBmp3", &rectangles, "convert", "convert in.png -type Palette -colors 16 -depth 4 BMP3:out.bmp", 40, 4,
     5},
    {"ImageMagickDefault", &rectangles, "convert", "convert in.png -type Palette -colors 16 -depth 4 out.bmp", 124, 4,
     5},
    {"Netpbm8", &rectangles, "pngtopnm ppmtobmp", "pngtopnm in.png | ppmtobmp -bpp=8 > out.bmp", 40, 8, 0},
    {"Netpbm8HighIndices", &rectangles, "pngtopnm ppmtobmp",
     "pngtopnm in.png | ppmtobmp -bpp=8 -mapfile=map.ppm > out.bmp", 40, 8, 0, true},
    // ImageMagick writes a 1-bit file for two colours even when asked for 16.
    {"TwoColoursImageMagick", &two_colours, "convert", "convert in.png -type Palette -colors 2 BMP3:out.bmp", 40, 1, 0},
    {"TwoColoursImageMagick16", &two_colours, "convert",
     "convert in.png -colors 16 -type Palette -depth 4 BMP3:out.bmp", 40, 1, 5},
    {"TwoColoursImageMagickDefault", &two_colours, "convert", "convert in.png -type Palette -colors 2 out.bmp", 124,
     1, 0},
    {"TwoColoursNetpbm", &two_colours, "pngtopnm ppmtobmp", "pngtopnm in.png | ppmtobmp > out.bmp", 40, 1, 0},
};

void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.id; }

class ConvertToolBmp : public ::testing::TestWithParam<Tool> {};

TEST_P(ConvertToolBmp, RectanglesLandWithTheirColoursInThePlanes) {
    const Tool& tool = GetParam();
    const Picture& picture = *tool.picture;
    for (const std::string& program : needed_programs(tool.needs)) {
        ZOZO_REQUIRE_TOOL(path, program);
    }
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(write_png(dir, picture));
    write_high_map(dir);
    auto made = test::run_process("/bin/sh", {"-c", tool.command}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto bmp = test::read_file(dir / "out.bmp");
    ASSERT_GE(bmp.size(), 54u);
    ASSERT_EQ(get_u32le(&bmp[14]), tool.header_size);
    ASSERT_EQ(get_u16le(&bmp[28]), tool.bits);
    ASSERT_EQ(get_u32le(&bmp[30]), 0u);  // uncompressed
    if (tool.high_indices) {
        ASSERT_GE(*std::min_element(bmp.begin() + get_u32le(&bmp[10]), bmp.end()), 16);
    }

    MemorySource source(bmp, "out.bmp");
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom palette" : "standard colours");
        const test::PgxFile pgx = test::parse_pgx(logo_of(source, {0xFFFF, 0xFFFF, custom}).encode());
        EXPECT_EQ(pgx.width, picture.width);
        EXPECT_EQ(pgx.height, picture.height);
        EXPECT_EQ(pgx.left, (640 - picture.width) / 2);
        EXPECT_EQ(pgx.top, (480 - picture.height) / 2);
        ASSERT_EQ(pgx.palette.has_value(), custom);
        unsigned wrong = 0;
        for (unsigned y = 0; y < picture.height; ++y)
            for (unsigned x = 0; x < picture.width; ++x) {
                const Rect* r = picture.rect_at(x, y);
                const unsigned v = pgx.value_at(x, y);
                if (!custom) {
                    wrong += v != (r ? r->value : 0u);
                    continue;
                }
                // The pixel's colour value names the palette slot that holds its colour.
                const std::uint8_t* entry = pgx.palette->data() + 2 + 4 * v;
                for (int c = 0; c < 3; ++c) {
                    const int want = (r ? r->rgb[c] : 0) >> 2;
                    wrong += std::abs(entry[1 + c] - want) > tool.tolerance;
                }
                // Entries above 15 are numbered from 0 in the order of their index.
                if (tool.high_indices) wrong += v != (r ? 1 + static_cast<unsigned>(r - picture.rects.data()) : 0u);
            }
        EXPECT_EQ(wrong, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ConvertToolBmp, ::testing::ValuesIn(tools),
                         [](const ::testing::TestParamInfo<Tool>& info) { return std::string(info.param.id); });

// ImageMagick writes 8 bits per pixel for more than 16 colours, and compresses
// them (RLE8) unless told not to. The standard colours take both files alike;
// a custom palette cannot hold their 31 colours.
TEST(ConvertToolBmp8, ImageMagickPictureOfManyColours) {
    ZOZO_REQUIRE_TOOL(convert, "convert");
    ZOZO_REQUIRE_TOOL(pnmtopng, "pnmtopng");
    test::TempDir dir;
    std::vector<std::array<std::uint8_t, 3>> greys;
    for (unsigned k = 0; k < 24; ++k) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * k);
        greys.push_back({level, level, level});
    }
    ASSERT_NO_FATAL_FAILURE(write_png(dir, rectangles, greys));
    auto made = test::run_process(
        "/bin/sh",
        {"-c", "convert in.png -type Palette -colors 200 -compress None BMP3:plain.bmp && "
               "convert in.png -type Palette -colors 200 BMP3:rle.bmp"},
        dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto plain = test::read_file(dir / "plain.bmp");
    const auto rle = test::read_file(dir / "rle.bmp");
    ASSERT_GE(plain.size(), 54u);
    ASSERT_GE(rle.size(), 54u);
    ASSERT_EQ(get_u16le(&plain[28]), 8u);
    ASSERT_EQ(get_u32le(&plain[30]), 0u);
    ASSERT_EQ(get_u32le(&rle[30]), 1u);

    MemorySource source(plain, "plain.bmp");
    const test::PgxFile pgx = test::parse_pgx(logo_of(source, {}).encode());
    unsigned wrong = 0;
    for (unsigned y = 1; y < rectangles.height; ++y)
        for (unsigned x = 0; x < rectangles.width; ++x) {
            const Rect* r = rectangles.rect_at(x, y);
            wrong += pgx.value_at(x, y) != (r ? r->value : 0u);
        }
    EXPECT_EQ(wrong, 0u);

    MemorySource rle_source(rle, "rle.bmp");
    EXPECT_EQ(logo_of(rle_source, {}).encode(), logo_of(source, {}).encode());

    const auto refusal = [](const std::vector<std::uint8_t>& bmp, bool custom) {
        MemorySource file(bmp, "x.bmp");
        try {
            logo_of(file, {0xFFFF, 0xFFFF, custom});
        } catch (const PictureError&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Invalid BMP file");
            return f.detail();
        }
        return std::string("accepted");
    };
    for (const auto* bmp : {&plain, &rle})
        EXPECT_EQ(refusal(*bmp, true), "The picture uses 31 palette entries: a custom palette holds at most 16");
}

}  // namespace
}  // namespace zozo::logo
