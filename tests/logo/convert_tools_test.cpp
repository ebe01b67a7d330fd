// BMP files written by real image tools (netpbm, ImageMagick) from a picture
// of coloured rectangles, converted and checked pixel by pixel.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/image.hpp"
#include "logo/convert.hpp"
#include "pgx_reader.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::logo {
namespace {

constexpr unsigned width = 72;
constexpr unsigned height = 40;

struct Rect {
    unsigned x0, y0, x1, y1;          // columns x0 to x1 - 1, rows y0 to y1 - 1
    std::array<std::uint8_t, 3> rgb;  // standard VGA colours
    unsigned value;                   // their colour value
};

const Rect rects[] = {
    {8, 4, 24, 16, {0xA8, 0x00, 0x00}, 4},    // red
    {32, 8, 56, 28, {0x00, 0xFC, 0x00}, 10},  // light green
    {0, 30, 16, 40, {0x00, 0x00, 0xA8}, 1},   // blue
    {40, 32, 64, 40, {0xFC, 0xFC, 0x00}, 14}, // yellow
    {24, 20, 32, 36, {0xFC, 0xFC, 0xFC}, 15}, // white
    {64, 0, 72, 8, {0xA8, 0x53, 0x00}, 6},    // brown
};

const Rect* rect_at(unsigned x, unsigned y) {
    for (const auto& r : rects)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return &r;
    return nullptr;
}

// The programs a tool's command line needs, and pnmtopng for the input.
std::vector<std::string> needed_programs(const std::string& names) {
    std::vector<std::string> out{"pnmtopng"};
    std::istringstream words(names);
    for (std::string w; words >> w;) out.push_back(w);
    return out;
}

// Writes the picture as in.png (via a PPM and pnmtopng) into `dir`.
void write_png(const test::TempDir& dir) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const Rect* r = rect_at(x, y);
            for (int c = 0; c < 3; ++c) ppm.push_back(static_cast<char>(r ? r->rgb[c] : 0));
        }
    test::write_file(dir / "in.ppm", ppm);
    auto made = test::run_process("/bin/sh", {"-c", "pnmtopng in.ppm > in.png"}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
}

struct Tool {
    const char* id;
    const char* needs;
    const char* command;
    std::uint32_t header_size;  // what the tool writes
    int tolerance;              // the tool's colour error, in 6-bit units
};

const Tool tools[] = {
    {"Netpbm", "pngtopnm pnmquant ppmtobmp", "pngtopnm in.png | pnmquant 16 | ppmtobmp -bpp=4 > out.bmp", 40, 0},
    // ImageMagick's -depth 4 stores 4 bits per colour component (0xA8 becomes 0x99).
    {"ImageMagickBmp3", "convert", "convert in.png -type Palette -colors 16 -depth 4 BMP3:out.bmp", 40, 5},
    {"ImageMagickDefault", "convert", "convert in.png -type Palette -colors 16 -depth 4 out.bmp", 124, 5},
};

void PrintTo(const Tool& tool, std::ostream* os) { *os << tool.id; }

class ConvertToolBmp : public ::testing::TestWithParam<Tool> {};

TEST_P(ConvertToolBmp, RectanglesLandWithTheirColoursInThePlanes) {
    const Tool& tool = GetParam();
    for (const std::string& program : needed_programs(tool.needs)) {
        ZOZO_REQUIRE_TOOL(path, program);
    }
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(write_png(dir));
    auto made = test::run_process("/bin/sh", {"-c", tool.command}, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto bmp = test::read_file(dir / "out.bmp");
    ASSERT_GE(bmp.size(), 54u);
    ASSERT_EQ(get_u32le(&bmp[14]), tool.header_size);
    ASSERT_EQ(get_u16le(&bmp[28]), 4u);

    MemoryImage source(bmp, "out.bmp");
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom palette" : "standard colours");
        const test::PgxFile pgx = test::parse_pgx(convert_bmp_to_pgx(source, {0xFFFF, 0xFFFF, custom}).encode());
        EXPECT_EQ(pgx.width, width);
        EXPECT_EQ(pgx.height, height);
        EXPECT_EQ(pgx.left, (640 - width) / 2);
        EXPECT_EQ(pgx.top, (480 - height) / 2);
        ASSERT_EQ(pgx.palette.has_value(), custom);
        unsigned wrong = 0;
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const Rect* r = rect_at(x, y);
                const unsigned v = pgx.value_at(x, y);
                if (!custom) {
                    wrong += v != (r ? r->value : 0u);
                    continue;
                }
                // The pixel keeps the tool's palette index; that entry holds the colour.
                const std::uint8_t* entry = pgx.palette->data() + 2 + 4 * v;
                for (int c = 0; c < 3; ++c) {
                    const int want = (r ? r->rgb[c] : 0) >> 2;
                    wrong += std::abs(entry[1 + c] - want) > tool.tolerance;
                }
            }
        EXPECT_EQ(wrong, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ConvertToolBmp, ::testing::ValuesIn(tools),
                         [](const ::testing::TestParamInfo<Tool>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace zozo::logo
