// The README's examples against what the built tool prints for them on the
// bundled sample: the INFO map, the -v picture lines, GETLOGO's line, the
// detail of a rejected command line and the warnings.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

const fs::path source = ZOZO_SOURCE_DIR;

std::string readme() {
    const auto bytes = read_file(source / "README.md");
    return std::string(bytes.begin(), bytes.end());
}

// The fenced block that follows the first occurrence of `marker`, without
// its fences.
std::string block_after(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return "no " + marker;
    const std::size_t fence = text.find("\n```", at);
    const std::size_t from = text.find('\n', fence + 1) + 1;
    const std::size_t to = text.find("\n```", from);
    return text.substr(from, to - from + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Output as a terminal shows it: an image byte outside printable ASCII as '.'.
std::string as_on_a_terminal(std::string text) {
    for (char& c : text)
        if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)) c = '.';
    return text;
}

class Readme : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(source / "examples" / "sample.rom", dir / "sample.rom");
        fs::copy_file(source / "examples" / "logo.bmp", dir / "logo.bmp");
    }
    std::string run(const std::vector<std::string>& args) {
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        return r.out;
    }
    TempDir dir;
    const std::string text = readme();
};

TEST_F(Readme, InfoOfTheSampleIsWhatTheTerminalShows) {
    const std::string shown = block_after(text, "`INFO` of the bundled sample:");
    const std::string out = run({"INFO", "sample.rom", "-n"});
    ASSERT_TRUE(out.starts_with("\n") && out.ends_with("\nDone!\n")) << out;
    EXPECT_EQ(shown, as_on_a_terminal(out.substr(1, out.size() - 1 - 7)));
}

TEST_F(Readme, VerbosePictureLinesAndGetLogosLine) {
    const std::string out = run({"LOGO", "sample.rom", "logo.bmp", "out.rom", "-v", "-n"});
    for (const std::string& line : lines_of(block_after(text, "bundled logo:"))) {
        EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << out;
    }
    // "zozo GETLOGO image.rom logo.bmp -s" and the line it prints, as a comment.
    const std::string round_trip = block_after(text, "The round trip, for any image whose logo");
    const std::vector<std::string> lines = lines_of(round_trip);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "zozo GETLOGO image.rom logo.bmp -s");
    EXPECT_EQ("# " + run({"GETLOGO", "sample.rom", "back.bmp", "-s"}), lines[1] + "\n");
}

TEST_F(Readme, ARejectedCommandLineAndItsDetail) {
    const std::vector<std::string> shown = lines_of(block_after(text, "naming the first argument not understood"));
    ASSERT_EQ(shown.size(), 2u);
    const ProcessResult r = run_zozo({"LOGO", "sample.rom", "logo.bmp", "out.rom", "-lx", "10"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.ends_with("\n" + shown[0] + "\n" + shown[1] + "\a\n")) << r.out;
}

TEST_F(Readme, EveryWarningShownIsOneARunGives) {
    // A picture in reds the standard colours are far from.
    BmpPlan red;
    red.width = 64;
    red.height = 8;
    red.bits_per_pixel = 24;
    red.palette.clear();
    for (int i = 0; i < 64 * 8; ++i) red.rgb.insert(red.rgb.end(), {0xC0, 0x20, static_cast<std::uint8_t>(0x40 + i % 64)});
    write_file(dir / "red.bmp", make_bmp(red));
    write_file(dir / "net.rom", make_option_rom(4));
    std::string out = run({"LOGO", "sample.rom", "logo.bmp", "out.rom", "-lx600", "-ly400", "-n"});
    out += run({"LOGO", "sample.rom", "logo.bmp", "out.rom", "-lx700", "-n"});
    out += run({"LOGO", "sample.rom", "red.bmp", "out.rom", "-n"});
    out += run({"USER", "sample.rom", "net.rom", "out.rom", "-idNIC1", "-n"});
    out += run({"USER", "sample.rom", "net.rom", "out.rom", "-n"});
    const std::vector<std::string> shown =
        lines_of(block_after(text, "Warnings go to standard output on a line of their own"));
    ASSERT_EQ(shown.size(), 5u);
    for (const std::string& line : shown) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line;
}

TEST_F(Readme, TheRoseMadeLargerListsAsShown) {
    ZOZO_REQUIRE_TOOL(convert, "convert");
    ASSERT_EQ(run_process("/bin/sh", {"-c", "convert rose: -resize 800x rose.png"}, dir.path()).exit_code, 0);
    const std::string out = run({"LOGO", "sample.rom", "rose.png", "out.rom", "-fit", "-lp", "-v", "-n"});
    const std::string shown = block_after(text, "`convert rose: -resize 800x rose.png`");
    EXPECT_NE(out.find("\n" + shown), std::string::npos) << shown << "\n" << out;
}

}  // namespace
}  // namespace zozo::test
