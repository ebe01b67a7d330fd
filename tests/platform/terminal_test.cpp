#include "platform/terminal.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <string>
#include <vector>

#include "platform/terminal_emulator.hpp"

namespace zozo::platform {
namespace {

using test::Rgb;
using test::TerminalEmulator;

const Rgb black{0, 0, 0};
const Rgb white{255, 255, 255};

// A 640 x 480 frame of one colour, whose pixels can be set.
struct TestFrame {
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(640 * 480 * 3, 0);

    explicit TestFrame(Rgb colour = black) {
        for (std::size_t i = 0; i < rgb.size(); i += 3) {
            rgb[i] = colour.r;
            rgb[i + 1] = colour.g;
            rgb[i + 2] = colour.b;
        }
    }
    void set(unsigned x, unsigned y, Rgb colour) {
        std::uint8_t* p = &rgb[(std::size_t{y} * 640 + x) * 3];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
    }
    FrameView view() const { return {rgb.data(), 640, 480}; }
};

// Draws `frame` (with `caption`) on an in-memory terminal of the given size
// and reads it back.
TerminalEmulator draw(const TestFrame& frame, unsigned columns, unsigned rows, std::string_view caption = {}) {
    std::string out;
    TerminalPresenter presenter([&out](std::string_view s) { out += s; }, {columns, rows});
    presenter.save_screen();
    presenter.show(frame.view(), caption);
    TerminalEmulator term(columns, rows);
    EXPECT_TRUE(term.feed(out)) << term.error();
    return term;
}

// A white frame on terminals of several shapes: the white area keeps 4:3 in
// square pixels (a cell is one pixel wide, two tall), is centred, and every
// other cell is drawn in explicit black.
TEST(TerminalPresenter, FrameKeepsItsShapeCentredOnExplicitBlack) {
    struct Case {
        unsigned columns, rows;
        unsigned left, width, top, cell_rows;
        bool half_row_at_bottom;  // the last row's lower half is below the frame
    };
    const Case cases[] = {
        {80, 24, 8, 64, 0, 24, false},     // height decides: 48 pixel rows, 64 columns
        {200, 50, 33, 133, 0, 50, false},  // 100 pixel rows, 133 columns
        {40, 40, 0, 40, 12, 15, false},    // width decides: 40 columns, 30 pixel rows
        {42, 40, 0, 42, 12, 16, true},     // 31 pixel rows
        {640, 240, 0, 640, 0, 240, false},
    };
    const TestFrame frame(white);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const TerminalEmulator term = draw(frame, c.columns, c.rows);
        unsigned wrong = 0;
        for (unsigned y = 0; y < c.rows; ++y) {
            for (unsigned x = 0; x < c.columns; ++x) {
                const test::Cell& cell = term.cell(x, y);
                const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.cell_rows;
                const bool lower_outside = c.half_row_at_bottom && y == c.top + c.cell_rows - 1;
                const Rgb fg = inside ? white : black;
                const Rgb bg = inside && !lower_outside ? white : black;
                if (cell.text != "\u2580" || !cell.fg_set || !cell.bg_set || cell.fg != fg || cell.bg != bg) {
                    if (++wrong <= 3) ADD_FAILURE() << "cell " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A caption takes the last row, centred and cut to the width, only where the
// frame, fitted as it is without a caption, leaves that row black; the
// frame is drawn the same with and without it.
TEST(TerminalPresenter, CaptionTakesTheLastRowOnlyWhereTheFrameLeavesItFree) {
    const TestFrame frame(white);
    const struct {
        unsigned columns, rows;
        std::string last_row;  // with the caption; "" where the frame takes the row
    } cases[] = {
        {80, 31, std::string(33, ' ') + "Press any key"},  // 80 x 60 pixels in 30 rows
        {640, 241, std::string(313, ' ') + "Press any key"},
        {6, 6, "Press"},
        {80, 25, ""},  // as tall as the terminal
        {100, 30, ""},
        {80, 30, ""},  // exactly as wide and as tall
        {8, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        const TerminalEmulator plain = draw(frame, c.columns, c.rows);
        const TerminalEmulator captioned = draw(frame, c.columns, c.rows, "Press any key");
        const unsigned last = c.rows - 1;
        for (unsigned y = 0; y < c.rows; ++y) {
            if (y == last && !c.last_row.empty()) continue;
            for (unsigned x = 0; x < c.columns; ++x) {
                const test::Cell& a = plain.cell(x, y);
                const test::Cell& b = captioned.cell(x, y);
                ASSERT_TRUE(a.text == b.text && a.fg == b.fg && a.bg == b.bg) << x << "," << y;
            }
        }
        if (c.last_row.empty()) {
            EXPECT_EQ(captioned.row_text(last).find("Press"), std::string::npos);
        } else {
            EXPECT_EQ(captioned.row_text(last), c.last_row);
            for (unsigned x = 0; x < c.columns; ++x) EXPECT_EQ(plain.cell(x, last).bg, black) << x;
            const unsigned mid = c.columns / 2;
            EXPECT_EQ(captioned.cell(mid, last).fg, (Rgb{0xA8, 0xA8, 0xA8}));
            EXPECT_EQ(captioned.cell(mid, last).bg, black);
        }
    }
}

TEST(TerminalPresenter, UpperHalfIsTheUpperPixelRow) {
    // 640 x 240 cells: one frame pixel per cell half.
    TestFrame frame;
    frame.set(0, 0, {0, 0, 170});
    frame.set(0, 1, {170, 0, 0});
    frame.set(639, 478, {255, 255, 85});
    frame.set(639, 479, {255, 85, 85});
    frame.set(320, 241, {170, 85, 0});
    const TerminalEmulator term = draw(frame, 640, 240);
    EXPECT_EQ(term.cell(0, 0).fg, (Rgb{0, 0, 170}));
    EXPECT_EQ(term.cell(0, 0).bg, (Rgb{170, 0, 0}));
    EXPECT_EQ(term.cell(639, 239).fg, (Rgb{255, 255, 85}));
    EXPECT_EQ(term.cell(639, 239).bg, (Rgb{255, 85, 85}));
    EXPECT_EQ(term.cell(320, 120).fg, black);
    EXPECT_EQ(term.cell(320, 120).bg, (Rgb{170, 85, 0}));
    EXPECT_EQ(term.cell(1, 0).fg, black);
}

// The 16 colours of the VGA, numbered as console attributes number them.
os::ColourTable vga_colours() {
    os::ColourTable table{};
    for (unsigned i = 0; i < 16; ++i) {
        const std::uint8_t low = (i & 8) ? 0x55 : 0, high = (i & 8) ? 0xFF : 0xAA;
        table[i] = {(i & 4) ? high : low, (i & 2) ? high : low, (i & 1) ? high : low};
    }
    table[6] = {0xAA, 0x55, 0x00};
    return table;
}

// A console without escape sequences gets the same cells in its own 16
// colours: the upper half's nearest colour as the foreground, the lower
// half's as the background.
TEST(TerminalPresenter, AConsoleOfSixteenColoursGetsTheNearestColourOfEachHalf) {
    // The tmux pane's picture: 100 x 30 cells, the picture at frame pixels
    // 160-479 by 120-359, its left half light red, its right half yellow;
    // above it a pixel row of a colour near light blue and one near dark
    // gray, which the halves of cell row 3 show (a half samples the frame row
    // at its centre: 52 and 60).
    TestFrame frame;
    for (unsigned y = 120; y < 360; ++y)
        for (unsigned x = 160; x < 480; ++x) frame.set(x, y, x < 320 ? Rgb{255, 85, 85} : Rgb{255, 255, 85});
    for (unsigned x = 0; x < 640; ++x) {
        frame.set(x, 52, {90, 80, 250});
        frame.set(x, 60, {80, 90, 100});
    }
    struct Case {
        const char* what;
        os::ColourTable table;
        std::uint8_t red, yellow, blue, gray;
    } cases[] = {
        {"VGA colours", vga_colours(), 12, 14, 9, 8},
        // A console whose colours are its own: the nearest of those counts.
        {"other colours", [] {
             os::ColourTable t = vga_colours();
             t[12] = {231, 72, 86};
             t[14] = {249, 241, 165};
             t[9] = {59, 120, 255};
             t[8] = {118, 118, 118};
             return t;
         }(), 12, 14, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> cells;
        unsigned columns = 0, rows = 0;
        TerminalPresenter presenter(
            [&](const std::uint8_t* attributes, unsigned w, unsigned h) {
                cells.assign(attributes, attributes + std::size_t{w} * h);
                columns = w;
                rows = h;
            },
            {100, 30}, c.table);
        EXPECT_TRUE(presenter.can_show());
        presenter.save_screen();
        presenter.show(frame.view());
        presenter.restore_screen();
        ASSERT_EQ(columns, 100u);
        ASSERT_EQ(rows, 30u);
        auto at = [&](unsigned x, unsigned y) { return cells[std::size_t{y} * columns + x]; };
        for (unsigned y = 8; y <= 21; ++y) {
            EXPECT_EQ(at(31, y), c.red | c.red << 4) << y;
            EXPECT_EQ(at(49, y), c.red | c.red << 4) << y;
            EXPECT_EQ(at(50, y), c.yellow | c.yellow << 4) << y;
            EXPECT_EQ(at(68, y), c.yellow | c.yellow << 4) << y;
            EXPECT_EQ(at(5, y), 0) << y;   // black beside the frame
            EXPECT_EQ(at(29, y), 0) << y;  // black in the frame, beside the picture
        }
        EXPECT_EQ(at(40, 3), c.blue | c.gray << 4);
        EXPECT_EQ(at(0, 0), 0);
    }
}

TEST(TerminalPresenter, ScreenIsPutAsideAndBroughtBackOnce) {
    std::string out;
    TerminalEmulator term(20, 5);
    ASSERT_TRUE(term.feed("earlier"));
    {
        TerminalPresenter presenter([&out](std::string_view s) { out += s; }, {20, 5});
        presenter.save_screen();
        const TestFrame frame({0, 170, 0});
        presenter.show(frame.view());
        ASSERT_TRUE(term.feed(out)) << term.error();
        EXPECT_TRUE(term.alternate());
        EXPECT_FALSE(term.cursor_visible());
        EXPECT_EQ(term.cell(5, 2).fg, (Rgb{0, 170, 0}));
        out.clear();
        // Destroyed without restore_screen, as when an exception passes.
    }
    ASSERT_TRUE(term.feed(out)) << term.error();
    EXPECT_FALSE(term.alternate());
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.row_text(0), "earlier");
    EXPECT_EQ(term.events(), (std::vector<std::string>{"alt on", "cursor off", "alt off", "cursor on"}));
}

TEST(TerminalPresenter, RestoresNothingWhenTheScreenWasNotPutAside) {
    std::string out;
    {
        TerminalPresenter presenter([&out](std::string_view s) { out += s; }, {20, 5});
        presenter.save_screen();
        presenter.restore_screen();
        presenter.restore_screen();
    }
    TerminalEmulator term(20, 5);
    ASSERT_TRUE(term.feed(out)) << term.error();
    EXPECT_EQ(term.events(), (std::vector<std::string>{"alt on", "cursor off", "alt off", "cursor on"}));
}

// A child process puts the screen of a pipe aside and is sent a signal: the
// screen is restored on the pipe, and the signal then ends the child as it
// would have otherwise, unless it was ignored before.
TEST(TerminalPresenter, SignalRestoresTheScreenThenTakesItsDefaultEffect) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork and POSIX signals";
#else
    struct Case {
        int sig;
        bool ignored;
    };
    for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false}, Case{SIGHUP, true}}) {
        SCOPED_TRACE(c.sig);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            if (c.ignored) std::signal(c.sig, SIG_IGN);
            TerminalPresenter presenter(fds[1]);
            presenter.save_screen();
            ::raise(c.sig);
            presenter.restore_screen();  // reached only when the signal did not end the process
            ::_exit(42);
        }
        ::close(fds[1]);
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        TerminalEmulator term(80, 24);
        ASSERT_TRUE(term.feed(out)) << term.error();
        EXPECT_FALSE(term.alternate());
        EXPECT_TRUE(term.cursor_visible());
        EXPECT_EQ(term.events(), (std::vector<std::string>{"alt on", "cursor off", "alt off", "cursor on"}));
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        }
    }
#endif
}

}  // namespace
}  // namespace zozo::platform
