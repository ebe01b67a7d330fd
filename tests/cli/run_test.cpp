#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

const std::string banner_line = "\nZOZO.EXE Version 1.4\n";
const std::string banner = banner_line + "Copyright (C) 2026 The ZOZO developers. Free to use at your own risk.\n";
// Four prompts separate five help pages. Each begins and ends with a line feed, so it can be put
// between the last line of one page and the blank line that opens the next.
const std::string prompts[4] = {
    "\nPress any key for the systax description . . . \n",
    "\nPress any key for the options description . . . \n",
    "\nPress any key for description of POST progress codes and usercode types . . . \n",
    "\nPress any key for the functions that read an image . . . \n",
};

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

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
        {{"--help"}, "abc", true, true},
        {{"-n", "--help", "-b"}, "", false, false},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_zozo(c.args, dir.path(), c.keys);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exit_code, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(r.out.rfind(banner_line, 0) == 0, c.banner) << what;
        EXPECT_EQ(r.out.find("Done!"), std::string::npos) << what;
        EXPECT_EQ(count_of(r.out, "Press any key"), c.prompts ? 4u : 0u) << what;
        // The pages in order, each starting with a blank line, the prompts between them.
        std::size_t p1 = r.out.find("\nThe ZOZO tool can be used to replace the darkboot logo or the VGA BIOS\n");
        std::size_t p2 = r.out.find("\nSyntax:\n   ZOZO <function> [function parameters] [options]\n\n");
        std::size_t p3 = r.out.find(
            "\nOptions:\n   -at<num>   which of several usercode modules with one ID (from 1)\n"
            "   -b         batch mode / no user queries if possible\n");
        std::size_t p4 = r.out.find("\nPOST progress codes:\n   00         no load/execution of usercode\n");
        std::size_t p5 = r.out.find("\nFunctions that read an image:\n   INFO       <system BIOS ROM file>\n");
        ASSERT_NE(p1, std::string::npos) << what;
        ASSERT_TRUE(p1 < p2 && p2 < p3 && p3 < p4 && p4 < p5 && p5 != std::string::npos) << what;
        EXPECT_NE(r.out.find("   01         free binary format\n   04         boot loader\n"), std::string::npos) << what;
        EXPECT_TRUE(r.out.ends_with("failed its check (nothing is written then).\n")) << what;
        if (c.prompts) {
            EXPECT_NE(r.out.find("to a BIOS ROM file.\n" + prompts[0] + "\nSyntax:"), std::string::npos) << what;
            EXPECT_NE(r.out.find("              Adds usercode.\n" + prompts[1] + "\nOptions:"), std::string::npos);
            EXPECT_NE(r.out.find("additional diagnostic output\n" + prompts[2] + "\nPOST"), std::string::npos);
            EXPECT_NE(r.out.find("boot loader\n" + prompts[3] + "\nFunctions that read"), std::string::npos);
        }
    }
}

TEST(Run, RejectedCommandLinesNameTheArgumentBeforeTheError) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(1024, 'x'));
    write_file(dir / "out.rom", std::string("keep me"));
    const std::string name4097 = "." + std::string(4086, '/') + "rom.bin.xx";
    ASSERT_EQ(name4097.size(), 4097u);
    const struct {
        std::vector<std::string> args;
        std::string detail;
    } cases[] = {
        {{}, "no function given"},
        {{"-s"}, "no function given"},  // the banner is printed all the same
        {{"DARK", "rom.bin", "out.rom", "-q"}, "-q: unknown switch letter"},
        {{"DARK", "rom.bin"}, "DARK needs a ROM file and an output file"},
        {{"-q", "-h"}, "-q: unknown switch letter"},
        {{"-q", "--version"}, "-q: unknown switch letter"},
        {{"USER", "rom.bin", "out.rom"}, "USER with two files: adding needs an output file too"},
        {{"USER", "rom.bin", "-idTOOLONG", "-s"}, "-idTOOLONG: an ID has 1 to 4 characters"},
        {{"LOGO", "rom.bin", "rom.bin", "out.rom", "-lx", "10"}, "-lx: the value follows the switch without a space, as in -lx10"},
        // DARK takes no third file: it would be written over where an input was meant.
        {{"DARK", "rom.bin", "out.rom", "third.rom"}, "third.rom: DARK takes two files, the ROM file and the output file"},
        {{"-n", "rom.bin", "DARK", "out.rom"}, "rom.bin: the function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER) comes first"},
        {{"DARK", "rom.bin", "out.rom", "--force"}, "--force: not an option (--help, --version, --json, --dry-run or --)"},
        {{"DARK", name4097, "out.rom"}, name4097 + ": a file argument has at most 4096 bytes"},
    };
    for (const auto& c : cases) {
        ProcessResult r = run_zozo(c.args, dir.path());
        const std::string what = c.detail.substr(0, 40);
        EXPECT_EQ(r.exit_code, 1) << what;
        EXPECT_EQ(r.out, banner + "\n" + c.detail + error_line("Syntax error / Use -h for info")) << what;
        EXPECT_EQ(r.err, "") << what;
        EXPECT_EQ(read_file(dir / "out.rom"), std::vector<std::uint8_t>({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"}));
    }
}

TEST(Run, VersionPrintsOneLineAndRunsNothing) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(70000, 'x'));
    // --version wins over a -h before it, over an unknown switch after it and over a complete DARK
    // command. An unknown switch before it is rejected instead, as the test above shows.
    const std::vector<std::string> cases[] = {
        {"--version"},
        {"--version", "-s"},
        {"-n", "--version"},
        {"-h", "--version"},
        {"--version", "-q"},
        {"DARK", "rom.bin", "out.rom", "--version"},
    };
    for (const auto& args : cases) {
        ProcessResult r = run_zozo(args, dir.path(), "keys");
        EXPECT_EQ(r.exit_code, 0) << args[0];
        // Without the line feed that opens the banner, so the version is the first and only line.
        EXPECT_EQ(r.out, "ZOZO.EXE Version 1.4\n") << args[0];
        EXPECT_EQ(r.err, "") << args[0];
        // No out.rom, although the last case names it as the output of DARK.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"rom.bin"}));
    }
}

TEST(Run, FileArgumentsAfterDoubleDashAndLongAndSlashedNames) {
    const fs::path sample = fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom";
    ASSERT_TRUE(fs::exists(sample));
    TempDir dir;
    fs::copy_file(sample, dir / "sample.rom");
    fs::copy_file(sample, dir / "-x.rom");
    ProcessResult ref = run_zozo({"DARK", "sample.rom", "ref.rom", "-s"}, dir.path());
    ASSERT_EQ(ref.exit_code, 0) << ref.out;
    const std::vector<std::uint8_t> expected = read_file(dir / "ref.rom");

    // A ROM file named like a switch, given after "--".
    ProcessResult dashed = run_zozo({"-s", "DARK", "--", "-x.rom", "-out.rom"}, dir.path());
    EXPECT_EQ(dashed.exit_code, 0) << dashed.out;
    EXPECT_EQ(dashed.out, "");
    EXPECT_EQ(read_file(dir / "-out.rom"), expected);

    // 4095 bytes is the longest path the system opens; 4096 bytes passes the
    // command line and is refused by the file system.
    const std::string name4095 = "." + std::string(4084, '/') + "sample.rom";
    const std::string name4096 = "." + std::string(4085, '/') + "sample.rom";
    ASSERT_EQ(name4095.size(), 4095u);
    ASSERT_EQ(name4096.size(), 4096u);
    ProcessResult longest = run_zozo({"DARK", name4095, "long.rom", "-s"}, dir.path());
    EXPECT_EQ(longest.exit_code, 0) << longest.out.substr(0, 200);
    EXPECT_EQ(read_file(dir / "long.rom"), expected);
    ProcessResult too_long_for_open = run_zozo({"DARK", name4096, "none.rom", "-s"}, dir.path());
    EXPECT_EQ(too_long_for_open.exit_code, 2);
    EXPECT_EQ(too_long_for_open.out, "\n" + name4096 + "\nFile name too long" + error_line("File I/O error"));

    // A path under /ld... or /id... is a file name, not the switch -ld or -id.
    for (const std::string path : {"/ld_test/bios.rom", "/idA/b"}) {
        ProcessResult r = run_zozo({"USER", path, "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, 2) << path;
        EXPECT_EQ(r.out, "\n" + path + "\n" + missing_folder_reason() + error_line("File I/O error")) << path;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"-out.rom", "-x.rom", "long.rom", "ref.rom", "sample.rom"}));
}

#ifndef _WIN32
// Runs zozo with standard input on a new pseudo-terminal, on which nothing is
// typed, and standard output into the file `out_path`. Returns the exit code,
// or -1 when zozo had not ended after 10 s (it is then killed).
int run_zozo_with_terminal_input(const std::vector<std::string>& args, const fs::path& out_path) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -2;
    const std::string slave_name = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (slave < 0 || out < 0 || dup2(slave, 0) < 0 || dup2(out, 1) < 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(ZOZO_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZOZO_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST(Run, HelpTypedAtATerminalIntoAFileDoesNotWait) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal and fork";
#else
    TempDir dir;
    const fs::path out = dir / "help.txt";
    // Gives the pages without prompts, to compare the terminal runs with.
    ProcessResult piped = run_zozo({"-h", "-b"}, dir.path());
    ASSERT_EQ(piped.exit_code, 0);
    // The first case has no -b, so the missing prompts must come from the output being a file
    // while the input is a terminal. In the second, -b alone would be enough.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"--help", "-b"}}) {
        EXPECT_EQ(run_zozo_with_terminal_input(args, out), 0) << args[0];
        const std::vector<std::uint8_t> written = read_file(out);
        // The pages as with -b: no prompt, nothing waited for.
        EXPECT_EQ(std::string(written.begin(), written.end()), piped.out) << args[0];
    }
#endif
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
        {{"DARK", "missing.rom", "out.rom"}, "\nmissing.rom\n" + missing_file_reason() + error_line("File I/O error"), 2},
        {{"DARK", "subdir", "out.rom"}, "\nsubdir\nIs a directory" + error_line("File I/O error"), 2},
        {{"USER", "missing.rom"}, "\nmissing.rom\n" + missing_file_reason() + error_line("File I/O error"), 2},
        {{"VGA", "rom.bin", "missing.bin", "out.rom"},
         "\nmissing.bin\n" + missing_file_reason() + error_line("File I/O error"), 2},
        {{"VGA", "rom.bin", "empty.bin", "out.rom"}, "\nempty.bin is empty" + error_line("Invalid zero length file detected"), 6},
        {{"LOGO", "rom.bin", "empty.bin", "out.rom"}, "\nempty.bin is empty" + error_line("Invalid zero length file detected"), 6},
        {{"USER", "rom.bin", "empty.bin", "out.rom"}, "\nempty.bin is empty" + error_line("Invalid zero length file detected"), 6},
        {{"DARK", "rom.bin", "nodir/out.rom"}, "\nnodir/out.rom\n" + missing_folder_reason() + error_line("File I/O error"), 2},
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
    // A second name for the same file, which a comparison of the paths alone would not find.
    fs::create_hard_link(dir / "rom.bin", dir / "hard.bin");
    // The cases through a symbolic link run where links can be made.
    const bool symlinks = symlinks_work(dir.path());
    if (symlinks) fs::create_symlink("rom.bin", dir / "soft.bin");
    // For LOGO this name is a work file as well as the input, so running would overwrite its own
    // source.
    write_file(dir / "DROVWORK.PGX", std::string("pgx input"));
    // The loop expects a refusal for all cases but the last, so a new refused case has to go
    // before it.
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
        // Leaves out just the cases that name soft.bin; the others run on each system.
        if (!symlinks && std::find(cases[i].begin(), cases[i].end(), "soft.bin") != cases[i].end()) continue;
        ProcessResult r = run_zozo(cases[i], dir.path());
        const bool refused = i + 1 < std::size(cases);
        if (refused) {
            EXPECT_EQ(r.exit_code, 1) << i;
            // The refusal has the code of a syntax error but a message of its own.
            EXPECT_NE(r.out.find("\nERROR: "), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Syntax error"), std::string::npos) << r.out;
        } else {
            // The run fails for another reason, as nine bytes of text are no ROM image, but it
            // gets past the check of the names.
            EXPECT_NE(r.exit_code, 1) << r.out;
        }
        // An output opened on one of the inputs would have emptied it, so the sizes are enough to
        // show that they were left alone.
        EXPECT_EQ(read_file(dir / "rom.bin").size(), content.size());
        EXPECT_EQ(read_file(dir / "vga.bin").size(), 100u);
        EXPECT_EQ(read_file(dir / "DROVWORK.PGX").size(), 9u);
        EXPECT_FALSE(fs::exists(dir / "out.rom"));
        EXPECT_FALSE(fs::exists(dir / "DROVWORK.TMP"));
    }
}

TEST(Run, SymlinkedWorkFileIsNeverFollowed) {
    TempDir dir;
    ZOZO_REQUIRE_SYMLINKS(dir.path());
    write_file(dir / "rom.bin", std::string(70000, 'x'));
    write_file(dir / "victim", std::string("precious"));
    // The work file name leads to victim, so a tool that simply opened it for writing would
    // overwrite that file.
    fs::create_symlink("victim", dir / "DROVWORK.TMP");
    ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom"}, dir.path());
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.out.ends_with("\nDROVWORK.TMP\nIs a symbolic link" + error_line("File I/O error"))) << r.out;
    EXPECT_EQ(read_file(dir / "victim"), std::vector<std::uint8_t>({'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    // The link stays as well: the tool may refuse it but not clear it away as a leftover of its
    // own.
    EXPECT_TRUE(fs::is_symlink(dir / "DROVWORK.TMP"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DROVWORK.TMP", "rom.bin", "victim"}));
}

TEST(Run, FailureAfterOpeningKeepsEarlierOutputAndRemovesWorkFiles) {
    TempDir dir;
    write_file(dir / "rom.bin", std::string(70000, static_cast<char>(0xFF)));  // no control block
    write_file(dir / "bios.rom", std::string("earlier image"));
    // Unlike a symbolic link, an ordinary file left under the work name does not stop the run. It
    // is gone afterwards, as the listing shows.
    write_file(dir / "DROVWORK.TMP", std::string("stale"));
    ProcessResult r = run_zozo({"DARK", "rom.bin", "bios.rom"}, dir.path());
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_TRUE(r.out.ends_with(error_line("BIOS ROM contains no logo"))) << r.out;
    // 13 is the length of "earlier image", so the old output survives a run that fails after its
    // files were opened.
    EXPECT_EQ(read_file(dir / "bios.rom").size(), 13u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bios.rom", "rom.bin"}));
}

}  // namespace
}  // namespace zozo::test
