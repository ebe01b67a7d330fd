#include "cli/preview.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/failure.hpp"
#include "platform/terminal_emulator.hpp"
#include "platform/terminal.hpp"
#include "support/console_capture.hpp"

namespace zozo::cli {
namespace {

using logo::DacColour;
using logo::PgxImage;
using platform::TerminalPresenter;
using logo::Screen;
using test::Rgb;
using test::TerminalEmulator;

// The 16 colour values as mode 12h shows them by default, in 8-bit components.
const Rgb standard[16] = {{0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
                          {170, 0, 0},    {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
                          {85, 85, 85},   {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
                          {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

// A picture whose pixels come from `colour(x, y)`, with planes it owns.
struct TestPicture {
    PgxImage picture;

    TestPicture(std::uint16_t width, std::uint16_t height, std::uint16_t left, std::uint16_t top,
                const std::function<std::uint8_t(unsigned, unsigned)>& colour) {
        const std::uint16_t bpr = width / 8;
        auto& planes = picture.planes;
        for (auto& p : planes) p.assign(std::size_t{bpr} * height, 0);
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < unsigned{bpr} * 8; ++x) {
                const std::uint8_t c = colour(x, y);
                for (unsigned p = 0; p < 4; ++p) {
                    if ((c >> p) & 1) planes[p][y * bpr + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        picture.width = width;
        picture.height = height;
        picture.left = left;
        picture.top = top;
    }
};

// What the screen looked like while the preview waited for the key.
struct Seen {
    TerminalEmulator term{640, 241};
    std::uint16_t mode = 0;
    std::array<std::uint8_t, 4> planes_at_start{};  // plane bytes at the start offset
    DacColour dac_06, dac_14, dac_38, dac_3f;
};

// Runs the preview on a 640 x 241 in-memory terminal: the last row says what
// ends the preview, and in the rows above it each cell half is one frame
// pixel; `screen` may be prepared by the caller.
struct PreviewRun {
    Screen screen;
    std::string out;
    std::optional<Seen> seen;
    int keys = 0;

    void run(const PgxImage& picture, std::uint32_t start_offset = 0) {
        TerminalPresenter presenter([this](std::string_view s) { out += s; }, {640, 241});
        preview_logo(picture, screen, presenter, [&] {
            ++keys;
            Seen s;
            EXPECT_TRUE(s.term.feed(out)) << s.term.error();
            s.mode = screen.current_mode();
            for (unsigned p = 0; p < 4; ++p) s.planes_at_start[p] = screen.plane_byte(p, start_offset);
            s.dac_06 = screen.dac(0x06);
            s.dac_14 = screen.dac(0x14);
            s.dac_38 = screen.dac(0x38);
            s.dac_3f = screen.dac(0x3F);
            seen = std::move(s);
        });
    }

    // Colour of frame pixel (x, y) in the terminal while the preview waited.
    Rgb shown(unsigned x, unsigned y) const {
        const test::Cell& c = seen->term.cell(x, y / 2);
        return y % 2 == 0 ? c.fg : c.bg;
    }
};

TEST(PreviewLogo, CentredPictureStartsAtOffset15227WithItsLeftEdgeAt216) {
    // 200 x 100 centred: left 220, top 190; left / 8 rounds down to byte 27.
    TestPicture pic(200, 100, 220, 190, [](unsigned, unsigned) { return std::uint8_t{15}; });
    PreviewRun r;
    r.run(pic.picture, 15227);
    ASSERT_TRUE(r.seen);
    EXPECT_EQ(r.seen->mode & 0xFF, 0x12);
    EXPECT_EQ(r.seen->planes_at_start, (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    const Rgb black = standard[0], white = standard[15];
    EXPECT_EQ(r.shown(215, 190), black);
    EXPECT_EQ(r.shown(216, 190), white);
    EXPECT_EQ(r.shown(415, 190), white);
    EXPECT_EQ(r.shown(416, 190), black);
    EXPECT_EQ(r.shown(216, 189), black);
    EXPECT_EQ(r.shown(216, 289), white);
    EXPECT_EQ(r.shown(216, 290), black);
    EXPECT_EQ(r.seen->term.row_text(240), std::string(309, ' ') + "Press any key to go on");
}

// A full-screen picture of 16 stripes, one per colour value, starts at offset
// 0; every cell shows its stripe's colour, first with the default palette,
// then with a custom palette loaded through the registers the entries name.
TEST(PreviewLogo, FullScreenStripesInDefaultAndCustomColours) {
    TestPicture pic(640, 480, 0, 0, [](unsigned x, unsigned) { return static_cast<std::uint8_t>(x / 40); });

    const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    const int level8[4] = {0, 85, 170, 255};  // 6-bit 0, 21, 42, 63 as shown
    Rgb custom[16];
    std::array<std::uint8_t, PgxImage::palette_size> palette{};
    palette[0] = 16;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned r = 3 - i % 4, g = i / 4, b = (i + 1) % 4;
        std::uint8_t* e = &palette[2 + 4 * i];
        e[0] = registers[i];
        e[1] = static_cast<std::uint8_t>(r * 21);
        e[2] = static_cast<std::uint8_t>(g * 21);
        e[3] = static_cast<std::uint8_t>(b * 21);
        custom[i] = {level8[r], level8[g], level8[b]};
    }

    for (bool with_palette : {false, true}) {
        SCOPED_TRACE(with_palette ? "custom palette" : "default palette");
        if (with_palette) pic.picture.palette = palette;
        else pic.picture.palette.reset();
        PreviewRun r;
        r.run(pic.picture, 0);
        ASSERT_TRUE(r.seen);
        EXPECT_EQ(r.seen->planes_at_start, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));  // stripe 0
        unsigned wrong = 0;
        for (unsigned y = 0; y < 480; ++y) {
            for (unsigned x = 0; x < 640; ++x) {
                const Rgb expected = with_palette ? custom[x / 40] : standard[x / 40];
                if (r.shown(x, y) != expected && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
            }
        }
        EXPECT_EQ(wrong, 0u);
        if (with_palette) {
            // Colour value 6 goes through register 0x14, 8-15 through 0x38-0x3F;
            // register 0x06 keeps its default.
            EXPECT_EQ(r.seen->dac_14, (DacColour{21, 21, 63}));
            EXPECT_EQ(r.seen->dac_38, (DacColour{63, 42, 21}));
            EXPECT_EQ(r.seen->dac_3f, (DacColour{0, 63, 0}));
            EXPECT_EQ(r.seen->dac_06, (DacColour{42, 42, 0}));
        }
    }
}

// The key is awaited once, with the picture on the alternate screen; then the
// mode, the video state and the text screen come back in that order (a
// restore before the mode set would be wiped by it), and the terminal's
// earlier screen comes back last.
TEST(PreviewLogo, WaitsForTheKeyThenRestoresModeStateTextAndScreenInOrder) {
    TestPicture pic(64, 16, 0, 0, [](unsigned, unsigned) { return std::uint8_t{12}; });
    PreviewRun r;
    Screen::TextScreen text;
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i % 251);
    r.screen.write_text(text);
    r.screen.write_dac_index(0x07);  // the user's text colours differ from the defaults
    for (std::uint8_t v : {1, 2, 3}) r.screen.write_dac_data(v);
    const std::uint16_t mode_before = r.screen.current_mode();

    r.out = "earlier text";  // what the terminal showed before
    std::optional<bool> restored_when_screen_came_back;
    TerminalPresenter presenter(
        [&](std::string_view s) {
            if (s.find("\x1b[?1049l") != std::string_view::npos) {
                Screen::TextScreen now;
                r.screen.read_text(now);
                restored_when_screen_came_back = r.screen.current_mode() == mode_before && now == text &&
                                                 r.screen.dac(0x07) == DacColour{1, 2, 3};
            }
            r.out += s;
        },
        {640, 240});
    preview_logo(pic.picture, r.screen, presenter, [&] {
        ++r.keys;
        TerminalEmulator term(640, 240);
        ASSERT_TRUE(term.feed(r.out)) << term.error();
        EXPECT_TRUE(term.alternate());
        EXPECT_FALSE(term.cursor_visible());
        EXPECT_EQ(term.cell(10, 3).fg, standard[12]);
        EXPECT_EQ(r.screen.current_mode() & 0xFF, 0x12);
    });
    EXPECT_EQ(r.keys, 1);
    EXPECT_EQ(restored_when_screen_came_back, true);

    Screen::TextScreen after;
    r.screen.read_text(after);
    EXPECT_EQ(after, text);
    EXPECT_EQ(r.screen.current_mode(), mode_before);
    EXPECT_EQ(r.screen.dac(0x07), (DacColour{1, 2, 3}));

    TerminalEmulator term(640, 240);
    ASSERT_TRUE(term.feed(r.out)) << term.error();
    EXPECT_FALSE(term.alternate());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.row_text(0), "earlier text");
    EXPECT_EQ(term.events(), (std::vector<std::string>{"alt on", "cursor off", "alt off", "cursor on"}));
}

TEST(PreviewLogo, TerminalComesBackWhenTheWaitFails) {
    TestPicture pic(8, 1, 0, 0, [](unsigned, unsigned) { return std::uint8_t{1}; });
    std::string out;
    Screen screen;
    {
        TerminalPresenter presenter([&out](std::string_view s) { out += s; }, {20, 5});
        EXPECT_THROW(preview_logo(pic.picture, screen, presenter, [] { throw std::runtime_error("no key"); }),
                     std::runtime_error);
    }
    TerminalEmulator term(20, 5);
    ASSERT_TRUE(term.feed(out)) << term.error();
    EXPECT_FALSE(term.alternate());
    EXPECT_TRUE(term.cursor_visible());
}

// A picture past the right edge runs on into the next rows; rows below the
// frame are dropped rather than wrapped round to its top.
TEST(PreviewLogo, PicturePastTheEdgesIsClippedToTheFrame) {
    {
        TestPicture pic(200, 2, 600, 0, [](unsigned, unsigned) { return std::uint8_t{15}; });
        PreviewRun r;
        r.run(pic.picture);
        ASSERT_TRUE(r.seen);
        const Rgb black = standard[0], white = standard[15];
        EXPECT_EQ(r.shown(599, 0), black);
        EXPECT_EQ(r.shown(600, 0), white);
        EXPECT_EQ(r.shown(639, 0), white);
        EXPECT_EQ(r.shown(0, 1), white);  // row 0 runs on: 40 pixels, then 160 on row 1
        EXPECT_EQ(r.shown(159, 1), white);
        EXPECT_EQ(r.shown(160, 1), black);
        EXPECT_EQ(r.shown(599, 1), black);
        EXPECT_EQ(r.shown(600, 1), white);  // picture row 1
        EXPECT_EQ(r.shown(159, 2), white);
        EXPECT_EQ(r.shown(160, 2), black);
        EXPECT_EQ(r.shown(0, 3), black);
    }
    {
        // Top 479 leaves room for one row; the other 479 would reach past the
        // 64 KiB window and wrap to the top if the offset were 16 bits.
        TestPicture pic(640, 480, 0, 479, [](unsigned x, unsigned) { return static_cast<std::uint8_t>(x / 40); });
        PreviewRun r;
        r.run(pic.picture);
        ASSERT_TRUE(r.seen);
        unsigned lit = 0;
        for (unsigned y = 0; y < 479; ++y)
            for (unsigned x = 0; x < 640; ++x) lit += r.shown(x, y) != standard[0];
        EXPECT_EQ(lit, 0u);
        EXPECT_EQ(r.shown(639, 479), standard[15]);
        EXPECT_EQ(r.shown(40, 479), standard[1]);
    }
}

TEST(PreviewLogo, WithoutATerminalOnlyANoticeIsPrinted) {
    TestPicture pic(8, 1, 0, 0, [](unsigned, unsigned) { return std::uint8_t{1}; });
    test::ConsoleCapture capture;
    preview_logo(pic.picture, capture.console(), [] { ADD_FAILURE() << "waited for a key"; });
    EXPECT_EQ(capture.text(), "\nLogo preview skipped: standard output is not a terminal.\n");
}

}  // namespace
}  // namespace zozo::cli
