#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

const std::string banner_line = "\nZOZO.EXE Version 1.4\n";
const std::string prompts[3] = {
    "\nPress any key for the systax description . . . \n",
    "\nPress any key for the options description . . . \n",
    "\nPress any key for description of POST progress codes and usercode types . . . \n",
};

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

std::string error_line(const std::string& message) { return "\nERROR: " + message + "\a\n"; }

TEST(Run, HelpPagesWithAndWithoutPauses) {
    TempDir dir;
    struct {
        std::vector<std::string> args;
        std::string keys;
        bool banner;
        bool prompts;
    } cases[] = {
        {{"-h"}, "xyz", true, true},
        {{"-h"}, "", true, true},  // end of input counts as the key
        {{"-?", "-b"}, "", true, false},
        {{"-h", "-n"}, "abc", false, true},
        {{"/H", "-s", "-b"}, "", false, false},
        {{"-h", "-q"}, "ab", true, true},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_zozo(c.args, dir.path(), c.keys);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exit_code, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out.rfind(banner_line, 0) == 0, c.banner) << what;
        EXPECT_EQ(r.out.find("Done!"), std::string::npos) << what;
        EXPECT_EQ(count_of(r.out, "Press any key"), c.prompts ? 3u : 0u) << what;
        // The pages in order, each starting with a blank line, the prompts between them.
        std::size_t p1 = r.out.find("\nThe ZOZO tool can be used to replace the darkboot logo or the VGA BIOS\n");
        std::size_t p2 = r.out.find("\nSyntax:\n   ZOZO <function> [function parameters] [options]\n\n");
        std::size_t p3 = r.out.find("\nOptions:\n   -b         batch mode / no user queries if possible\n");
        std::size_t p4 = r.out.find("\nPOST progress codes:\n   00         no load/execution of usercode\n");
        ASSERT_NE(p1, std::string::npos) << what;
        ASSERT_TRUE(p1 < p2 && p2 < p3 && p3 < p4 && p4 != std::string::npos) << what;
        EXPECT_TRUE(r.out.ends_with("   01         free binary format\n   04         boot loader\n")) << what;
        if (c.prompts) {
            EXPECT_NE(r.out.find("to a BIOS ROM file.\n" + prompts[0] + "\nSyntax:"), std::string::npos) << what;
            EXPECT_NE(r.out.find("              Adds usercode.\n" + prompts[1] + "\nOptions:"), std::string::npos);
            EXPECT_NE(r.out.find("additional diagnostic output\n" + prompts[2] + "\nPOST"), std::string::npos);
        }
    }
}

TEST(Run, RejectedCommandLines) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(1024, 'x'));
    write_file(dir / "out.rom", std::string("keep me"));
    struct {
        std::vector<std::string> args;
    } cases[] = {
        {{}},
        {{"-s"}},  // the banner is printed all the same
        {{"DARK", "rom.bin", "out.rom", "-q"}},
        {{"DARK", "rom.bin"}},
        {{"-q", "-h"}},
        {{"USER", "rom.bin", "out.rom"}},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_zozo(c.args, dir.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.starts_with(banner_line)) << r.out;
        EXPECT_TRUE(r.out.ends_with(error_line("Syntax error / Use -h for info"))) << r.out;
        EXPECT_EQ(read_file(dir / "out.rom"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"}));
    }
}

TEST(Run, InputFailuresCreateNothing) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(1024, 'x'));
    write_file(dir / "empty.bin", std::string());
    fs::create_directory(dir / "subdir");
    struct {
        std::vector<std::string> args;
        std::string tail;
        int code;
    } cases[] = {
        {{"DARK", "missing.rom", "out.rom"}, "\nmissing.rom" + error_line("File I/O error"), 2},
        {{"DARK", "subdir", "out.rom"}, "\nsubdir" + error_line("File I/O error"), 2},
        {{"USER", "missing.rom"}, "\nmissing.rom" + error_line("File I/O error"), 2},
        {{"VGA", "rom.bin", "missing.bin", "out.rom"}, "\nmissing.bin" + error_line("File I/O error"), 2},
        {{"VGA", "rom.bin", "empty.bin", "out.rom"}, error_line("Invalid zero length file detected"), 6},
        {{"LOGO", "rom.bin", "empty.bin", "out.rom"}, error_line("Invalid zero length file detected"), 6},
        {{"USER", "rom.bin", "empty.bin", "out.rom"}, error_line("Invalid zero length file detected"), 6},
        {{"DARK", "rom.bin", "nodir/out.rom"}, "\nnodir/out.rom" + error_line("File I/O error"), 2},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_zozo(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << c.args[1];
        EXPECT_TRUE(r.out.ends_with(c.tail)) << r.out;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"empty.bin", "rom.bin", "subdir"})) << c.args[1];
    }
}

TEST(Run, RefusesOutputOrWorkFileThatIsAnInput) {
    TempDir dir;
    const std::string content(70000, 'x');
    write_file(dir / "rom.bin", content);
    write_file(dir / "vga.bin", std::string(100, 'v'));
    ASSERT_EQ(link((dir / "rom.bin").c_str(), (dir / "hard.bin").c_str()), 0);
    fs::create_symlink("rom.bin", dir / "soft.bin");
    write_file(dir / "DROVWORK.PGX", std::string("pgx input"));
    const std::vector<std::string> cases[] = {
        {"DARK", "rom.bin", "rom.bin"},
        {"DARK", "rom.bin", "./rom.bin"},
        {"DARK", "rom.bin", "hard.bin"},
        {"DARK", "soft.bin", "rom.bin"},
        {"VGA", "rom.bin", "vga.bin", "vga.bin"},
        {"USER", "rom.bin", "vga.bin", "soft.bin"},
        {"LOGO", "rom.bin", "DROVWORK.PGX", "out.rom"},
        {"DARK", "DROVWORK.PGX", "out.rom"},  // DARK does not use the PGX work file
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ProcessResult r = run_zozo(cases[i], dir.path());
        const bool refused = i + 1 < std::size(cases);
        if (refused) {
            EXPECT_EQ(r.exit_code, 1) << i;
            EXPECT_NE(r.out.find("\nERROR: "), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Syntax error"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.exit_code, 1) << r.out;
        }
        EXPECT_EQ(read_file(dir / "rom.bin").size(), content.size());
        EXPECT_EQ(read_file(dir / "vga.bin").size(), 100u);
        EXPECT_EQ(read_file(dir / "DROVWORK.PGX").size(), 9u);
        EXPECT_FALSE(fs::exists(dir / "out.rom"));
        EXPECT_FALSE(fs::exists(dir / "DROVWORK.TMP"));
    }
}

TEST(Run, SymlinkedWorkFileIsNeverFollowed) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(70000, 'x'));
    write_file(dir / "victim", std::string("precious"));
    fs::create_symlink("victim", dir / "DROVWORK.TMP");
    ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.out.ends_with("\nDROVWORK.TMP" + error_line("File I/O error"))) << r.out;
    EXPECT_EQ(read_file(dir / "victim"), std::vector<std::uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_TRUE(fs::is_symlink(dir / "DROVWORK.TMP"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DROVWORK.TMP", "rom.bin", "victim"}));
}

TEST(Run, FailureAfterOpeningKeepsEarlierOutputAndRemovesWorkFiles) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(70000, static_cast<char>(0xFF)));  // no control block
    write_file(dir / "bios.rom", std::string("earlier image"));
    write_file(dir / "DROVWORK.TMP", std::string("stale"));
    ProcessResult r = run_zozo({"DARK", "rom.bin", "bios.rom"}, dir.path());
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(r.out.ends_with(error_line("BIOS ROM contains no logo"))) << r.out;
    EXPECT_EQ(read_file(dir / "bios.rom").size(), 13u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bios.rom", "rom.bin"}));
}

}  // namespace
}  // namespace zozo::test
