// Runs `zozo LOGO ... -ld` and the help pages in a tmux pane, the way a
// person would in a terminal, and reads the pane back while the logo or a
// prompt is shown and afterwards.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_emulator.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

constexpr unsigned pane_columns = 100;
constexpr unsigned pane_rows = 30;


// A tmux server of its own (own socket, no configuration) with one pane of
// known size running a script; the server is stopped when this goes.
class TmuxPane {
public:
    TmuxPane(const std::string& tmux, const TempDir& dir, const std::string& command)
        : tmux_(tmux), dir_(dir), socket_((dir / "tmux.sock").string()) {
        started_ = call({"new-session", "-d", "-s", "zozo", "-x", std::to_string(pane_columns), "-y",
                         std::to_string(pane_rows), command})
                       .exit_code == 0;
    }
    ~TmuxPane() { call({"kill-server"}); }

    bool started() const { return started_; }
    // The pane as shown, with colours as escape sequences.
    std::string capture_with_colours() { return call({"capture-pane", "-t", "zozo", "-e", "-p"}).out; }
    std::string capture_text() { return call({"capture-pane", "-t", "zozo", "-p"}).out; }
    // The text of the pane with all the lines scrolled off it.
    std::string capture_history() { return call({"capture-pane", "-t", "zozo", "-p", "-S", "-"}).out; }
    // tmux's view of the pane: "<alternate screen on> <cursor visible>".
    std::string flags() { return call({"display-message", "-p", "-t", "zozo", "#{alternate_on} #{cursor_flag}"}).out; }
    void send_keys(const std::string& keys) { call({"send-keys", "-t", "zozo", keys}); }

private:
    ProcessResult call(std::vector<std::string> args) {
        args.insert(args.begin(), {"-u", "-S", socket_, "-f", "/dev/null"});
        return run_process(tmux_, args, dir_.path());
    }

    std::string tmux_;
    const TempDir& dir_;
    std::string socket_;
    bool started_ = false;
};

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

const Rgb light_red{255, 85, 85};
const Rgb yellow{255, 255, 85};
const Rgb black{0, 0, 0};

class PreviewInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        tmux_ = test::find_tool("tmux");
        if (tmux_.empty()) GTEST_SKIP() << "tmux is not installed";
        // A 256 KiB image with a control block and one logo module.
        ModulePlan logo;
        logo.offset = 0x1000;
        logo.id = 0x4C00;
        logo.footprint = 0x8000;
        RomPlan rom;
        rom.control_block = 0x3E000;
        rom.modules = {logo};
        write_file(dir_ / "sample.rom", make_rom(rom));

        // 320 x 240, centred on the 640 x 480 screen: the left half light red
        // (colour value 12), the right half yellow (14).
        BmpPlan bmp;
        bmp.width = 320;
        bmp.height = 240;
        bmp.palette = vga_palette();
        bmp.pixels.resize(320 * 240);
        for (std::size_t i = 0; i < bmp.pixels.size(); ++i) bmp.pixels[i] = i % 320 < 160 ? 12 : 14;
        write_file(dir_ / "logo.bmp", make_bmp(bmp));

        // A trap keeps the script going when Ctrl-C ends zozo, so that the
        // terminal settings zozo leaves behind can be looked at.
        write_file(dir_ / "run.sh",
                   "trap 'echo INTERRUPTED' INT\n"
                   "printf 'EARLIER-LINE-1\\nEARLIER-LINE-2\\n'\n"
                   "\"$1\" LOGO sample.rom logo.bmp out.rom -ld\n"
                   "echo \"EXIT=$?\"\n"
                   "stty -a > stty.txt\n"
                   "echo END-OF-SCRIPT\n"
                   "exec sleep 600\n");
        pane_ = std::make_unique<TmuxPane>(tmux_, dir_, pane_command());
        ASSERT_TRUE(pane_->started());
    }

    // What the pane runs: the script above, or a shell of a test's own.
    virtual std::string pane_command() const { return "sh run.sh " + std::string(ZOZO_BINARY); }

    void TearDown() override { pane_.reset(); }

    // Waits until the logo is on the pane and checks how it looks.
    void expect_logo_shown() {
        TerminalEmulator term(pane_columns, pane_rows);
        // The pane is 100 x 30 cells: the frame takes 80 columns from column
        // 10 and all 30 rows, a cell covering 8 x 16 frame pixels; the
        // picture covers frame pixels 160-479 by 120-359, red on the left
        // and yellow on the right. No row is left for the line that says
        // what ends the preview, and the frame is not made smaller for it.
        const bool shown = wait_for([&] {
            term = TerminalEmulator(pane_columns, pane_rows);
            // The frame is drawn from the top: its last cell shows it is complete.
            return term.feed(pane_->capture_with_colours()) && term.cell(40, 15).bg_set &&
                   term.cell(40, 15).bg == light_red && term.cell(pane_columns - 1, pane_rows - 1).bg_set;
        });
        ASSERT_TRUE(shown) << term.error() << "\n" << pane_->capture_text();
        EXPECT_EQ(pane_->flags(), "1 0\n");
        for (unsigned y = 8; y <= 21; ++y) {
            EXPECT_EQ(term.cell(31, y).fg, light_red) << y;
            EXPECT_EQ(term.cell(49, y).bg, light_red) << y;
            EXPECT_EQ(term.cell(50, y).fg, yellow) << y;
            EXPECT_EQ(term.cell(68, y).bg, yellow) << y;
        }
        for (auto [x, y] : {std::pair{0u, 0u}, {5u, 15u}, {29u, 15u}, {70u, 15u}, {40u, 2u}, {99u, 29u}}) {
            const Cell& cell = term.cell(x, y);
            EXPECT_TRUE(cell.fg_set && cell.bg_set && cell.fg == black && cell.bg == black) << x << "," << y;
        }
        EXPECT_EQ(term.row_text(pane_rows - 1).find("Press"), std::string::npos);
        const std::string text = pane_->capture_text();
        EXPECT_EQ(text.find("EARLIER-LINE"), std::string::npos) << text;
    }

    std::string wait_for_script_end() {
        std::string text;
        wait_for([&] {
            text = pane_->capture_text();
            return text.find("END-OF-SCRIPT") != std::string::npos;
        });
        return text;
    }

    // The earlier lines are back above everything the run printed, with the
    // cursor shown and no trace of the logo.
    void expect_screen_back(const std::string& text) {
        EXPECT_EQ(pane_->flags(), "0 1\n");
        const std::size_t earlier = text.find("EARLIER-LINE-1\nEARLIER-LINE-2\n");
        ASSERT_NE(earlier, std::string::npos) << text;
        EXPECT_LT(earlier, text.find("EXIT="));
        EXPECT_EQ(pane_->capture_with_colours().find("38;2;"), std::string::npos);
        const std::string stty = read_text(dir_ / "stty.txt");
        EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
        EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
        EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
    }

    static std::string read_text(const fs::path& path) {
        if (!fs::exists(path)) return {};
        const std::vector<std::uint8_t> bytes = read_file(path);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir dir_;
    std::string tmux_;
    std::unique_ptr<TmuxPane> pane_;
};

TEST_F(PreviewInTmux, LogoIsShownUntilAKeyThenTheEarlierScreenComesBack) {
    expect_logo_shown();
    // The key may come before zozo reads the keyboard (it drops keys typed
    // ahead), so it is sent again while the logo stays up.
    std::string text;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane_->send_keys("x");
        if (wait_for([&] { return pane_->flags() == "0 1\n"; }, std::chrono::seconds(3))) break;
    }
    text = wait_for_script_end();
    EXPECT_NE(text.find("EXIT=0"), std::string::npos) << text;
    EXPECT_NE(text.find("Done!"), std::string::npos) << text;
    EXPECT_LT(text.find("Done!"), text.find("EXIT=0"));
    expect_screen_back(text);
    EXPECT_TRUE(fs::exists(dir_ / "out.rom"));
}

TEST_F(PreviewInTmux, CtrlCRestoresTheTerminalAndEndsTheRun) {
    expect_logo_shown();
    pane_->send_keys("C-c");
    const std::string text = wait_for_script_end();
    EXPECT_NE(text.find("INTERRUPTED"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT=130"), std::string::npos) << text;
    EXPECT_EQ(text.find("Done!"), std::string::npos) << text;
    expect_screen_back(text);
}

// The preview in an interactive shell with job control, stopped with Ctrl-Z
// and continued with fg: while stopped the shell has the terminal as it was,
// and once continued the logo is back and a key press alone ends the run.
class PreviewStoppedInTmux : public PreviewInTmux {
protected:
    std::string pane_command() const override { return "PS1='$ ' ENV= sh -i"; }
};

TEST_F(PreviewStoppedInTmux, CtrlZGivesTheTerminalBackAndFgShowsTheLogoAgain) {
    ASSERT_TRUE(wait_for([&] { return pane_->capture_text().starts_with("$"); }));
    std::string command = "'";
    command += ZOZO_BINARY;
    command += "' LOGO sample.rom logo.bmp out.rom -ld";
    pane_->send_keys(command);
    pane_->send_keys("Enter");
    expect_logo_shown();
    // The key may come before zozo has set up its handling of it.
    for (int attempt = 0; attempt < 5 && pane_->flags() != "0 1\n"; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane_->send_keys("C-z");
        wait_for([&] { return pane_->flags() == "0 1\n"; }, std::chrono::seconds(3));
    }
    ASSERT_EQ(pane_->flags(), "0 1\n") << pane_->capture_text();
    pane_->send_keys("stty -a > stty.txt; echo STTY-DONE");
    pane_->send_keys("Enter");
    ASSERT_TRUE(wait_for([&] { return pane_->capture_text().find("\nSTTY-DONE") != std::string::npos; }))
        << pane_->capture_text();
    const std::string stopped = pane_->capture_text();
    EXPECT_NE(stopped.find("$ stty -a > stty.txt; echo STTY-DONE\n"), std::string::npos) << "typing was not echoed";
    const std::string stty = read_text(dir_ / "stty.txt");
    EXPECT_NE(stty.find(" icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
    EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
    EXPECT_EQ(pane_->capture_with_colours().find("38;2;"), std::string::npos) << "the logo stayed on the screen";

    pane_->send_keys("fg");
    pane_->send_keys("Enter");
    expect_logo_shown();
    EXPECT_FALSE(fs::exists(dir_ / "out.rom"));
    // One key, without Enter, ends the run.
    for (int attempt = 0; attempt < 5 && pane_->flags() != "0 1\n"; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane_->send_keys("x");
        wait_for([&] { return pane_->flags() == "0 1\n"; }, std::chrono::seconds(3));
    }
    // The shell's prompt first: a line typed while zozo still ends would be
    // echoed before "Done!" and read by the shell only after it.
    ASSERT_TRUE(wait_for([&] { return pane_->capture_history().find("Done!\n$") != std::string::npos; }))
        << pane_->capture_history();
    pane_->send_keys("echo EXIT=$?");
    pane_->send_keys("Enter");
    std::string text;
    ASSERT_TRUE(wait_for([&] {
        text = pane_->capture_history();
        return text.find("\nEXIT=") != std::string::npos;
    })) << pane_->capture_history();
    EXPECT_NE(text.find("\nEXIT=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Done!"), std::string::npos) << text;
    EXPECT_EQ(text.find("$ xecho"), std::string::npos) << "the key reached the shell: " << text;
    EXPECT_TRUE(fs::exists(dir_ / "out.rom"));
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Keys of several bytes pressed at the help prompts of two runs in an
// interactive shell: each is read whole, so the shell's next command line
// gets none of their bytes.
TEST(HelpPromptInTmux, KeysOfSeveralBytesLeaveNothingForTheShell) {
    ZOZO_REQUIRE_TOOL(tmux, "tmux");
    TempDir dir;
    TmuxPane pane(tmux, dir, "PS1='$ ' ENV= sh -i");
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(wait_for([&] { return pane.capture_text().starts_with("$"); }));  // the shell's prompt
    const std::string zozo = std::string("'") + ZOZO_BINARY + "'";
    pane.send_keys(zozo + " -h; " + zozo + " -h; echo EXIT=$?");
    pane.send_keys("Enter");

    // Up: ESC [ A; F1: ESC O P; F5: ESC [ 1 5 ~; Escape alone; a two-byte
    // UTF-8 character; Home: ESC [ 1 ~; Down: ESC [ B; a three-byte UTF-8
    // character. Each run has four prompts.
    const char* keys[] = {"Up", "F1", "F5", "Escape", "\xc3\xa9", "Home", "Down", "\xe2\x82\xac"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        ASSERT_TRUE(wait_for([&] { return count_of(pane.capture_history(), "Press any key") >= i + 1; }))
            << "prompt " << i + 1 << "\n" << pane.capture_history();
        // The prompt is printed just before the terminal is set to raw mode.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pane.send_keys(keys[i]);
    }
    ASSERT_TRUE(wait_for([&] { return pane.capture_text().find("EXIT=0") != std::string::npos; }))
        << pane.capture_history();
    EXPECT_EQ(count_of(pane.capture_history(), "Press any key"), std::size(keys));

    pane.send_keys("echo AFTER-$((6*7))");
    pane.send_keys("Enter");
    std::string text;
    wait_for([&] {
        text = pane.capture_history();
        return text.find("\nAFTER-42\n") != std::string::npos || text.find("not found") != std::string::npos;
    });
    const std::string after = text.substr(text.find("EXIT=0"));
    EXPECT_EQ(after.substr(0, after.find("AFTER-42\n") + 9), "EXIT=0\n$ echo AFTER-$((6*7))\nAFTER-42\n") << text;
}

}  // namespace
}  // namespace zozo::test
