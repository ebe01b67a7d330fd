// What reaches a terminal: the binary run with standard output on a
// pseudo-terminal. Every listed byte outside printable ASCII shows as "."
// (the 8-bit CSI 0x9B and its UTF-8 form C2 9B among them), and a file name
// in a message shows its control characters, its format characters (the
// bidirectional controls among them) and the bytes that are not valid UTF-8
// as "?", printable UTF-8 as it is. Into a pipe the same runs give the
// stored bytes exactly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Standard output of the run, read from the terminal's other side. The
// terminal is raw, so the bytes arrive as written ("\n" stays "\n").
std::string run_on_terminal(const std::vector<std::string>& args, const fs::path& cwd) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const std::string slave_name = ::ptsname(master);
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(slave, 1) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::close(master);
        std::vector<char*> argv{const_cast<char*>(ZOZO_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ZOZO_BINARY, argv.data());
        ::_exit(127);
    }
    ::close(slave);
    std::string out;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO once the run has closed its side
            out.append(buf, static_cast<std::size_t>(n));
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return out;
}

TEST(FaultTerminal, ListedBytesOutsidePrintableAsciiShowAsDots) {
    TempDir dir;
    Bytes image(0x4000, 0x11);
    put_usercode_area(image, 0x2000, 0x1000,
                      {{{0x1B, '[', 0x9B, 'A'}, Bytes(16, 1)},
                       {{0xC2, 0x9B, 0x7F, 0x00}, Bytes(16, 2)},
                       {{0x80, 0xFF, 0x07, 'z'}, Bytes(16, 3)}});
    write_file(dir / "rom.bin", image);
    const struct {
        std::string stored, shown;
    } ids[] = {{"\x1b[\x9b" "A", ".[.A"}, {"\xc2\x9b\x7f\0"s, "...."}, {"\x80\xff\x07z", "...z"}};

    const std::string terminal = run_on_terminal({"USER", "rom.bin", "-n"}, dir.path());
    const ProcessResult piped = run_zozo({"USER", "rom.bin", "-n"}, dir.path());
    ASSERT_EQ(piped.exit_code, 0);
    for (const auto& id : ids) {
        EXPECT_NE(terminal.find("\n" + id.shown + " 00  00000010"), std::string::npos) << id.shown;
        EXPECT_NE(piped.out.find("\n" + id.stored + " 00  00000010"), std::string::npos) << id.shown;
    }
    EXPECT_NE(terminal.find("\nEOF. 00  00000000"), std::string::npos) << terminal;
    for (const char c : terminal) {
        const auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE((b >= 0x20 && b < 0x7F) || b == '\n') << "byte " << int{b} << " reached the terminal";
    }

    // The module header's version bytes in the verbose line.
    Bytes rom = module_image();
    rom[kLogoPos + 5] = 0x9B;
    rom[kLogoPos + 6] = 0xC2;
    write_file(dir / "rom.bin", rom);
    const std::string verbose = run_on_terminal({"DARK", "rom.bin", "out.rom", "-n", "-v"}, dir.path());
    EXPECT_NE(verbose.find("\nOld: 00000000 1 ... 4C00"), std::string::npos) << verbose;
    const ProcessResult verbose_piped = run_zozo({"DARK", "rom.bin", "out2.rom", "-n", "-v"}, dir.path());
    EXPECT_NE(verbose_piped.out.find("\nOld: 00000000 1 \x9b.\xc2 4C00"), std::string::npos) << verbose_piped.out;
}

TEST(FaultTerminal, FileNamesShowControlsAndInvalidUtf8AsQuestionMarks) {
    TempDir dir;
    const struct {
        std::string name, shown;
    } cases[] = {
        {"plain.rom", "plain.rom"},
        {"title\x1b]0;owned\x07.rom", "title?]0;owned?.rom"},
        {"csi\x9b" "2J.rom", "csi?2J.rom"},             // 8-bit CSI: not UTF-8
        {"c1\xc2\x9b" "2J.rom", "c1?2J.rom"},           // CSI as a UTF-8 C1 control: one character
        {"del\x7f.rom", "del?.rom"},
        {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x92\xbe.rom", "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x92\xbe.rom"},
        {"latin1-caf\xe9.rom", "latin1-caf?.rom"},      // a lone lead byte
        {"overlong\xc0\xaf.rom", "overlong??.rom"},
        {"surrogate\xed\xa0\x80.rom", "surrogate???.rom"},
        // Format characters, one "?" each: they would reorder or hide what
        // is shown around them.
        {"evil\xe2\x80\xaemor.exe", "evil?mor.exe"},                          // U+202E right-to-left override
        {"\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9.rom", "?a?b?c?.rom"},  // U+2066 to U+2069
        {"lrm\xe2\x80\x8e-rlm\xe2\x80\x8f.rom", "lrm?-rlm?.rom"},
        {"line\xe2\x80\xa8para\xe2\x80\xa9.rom", "line?para?.rom"},         // U+2028, U+2029
        {"zw\xe2\x80\x8b\xef\xbb\xbf\xc2\xad.rom", "zw???.rom"},            // U+200B, U+FEFF, U+00AD
        {"tag\xf3\xa0\x81\x81.rom", "tag?.rom"},                              // U+E0041
        // Their neighbours are printable and stay.
        {"per\xe2\x80\xb0-\xe2\x80\x90.rom", "per\xe2\x80\xb0-\xe2\x80\x90.rom"},  // U+2030, U+2010
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string missing_tail = "\n" + c.shown + "\nNo such file or directory" + error_line("File I/O error");
        EXPECT_TRUE(run_on_terminal({"DARK", c.name, "out.rom", "-n"}, dir.path()).ends_with(missing_tail));
        const ProcessResult piped = run_zozo({"DARK", c.name, "out.rom", "-n"}, dir.path());
        EXPECT_EQ(piped.out, "\n" + c.name + "\nNo such file or directory" + error_line("File I/O error"));

        // Names inside the message line too.
        write_file(dir / c.name, Bytes(100, 1));
        const std::string same = run_on_terminal({"DARK", c.name, c.name, "-n"}, dir.path());
        EXPECT_TRUE(same.ends_with(error_line("Output file " + c.shown + " is the input file " + c.shown))) << same;
        fs::remove(dir / c.name);
    }
}

}  // namespace
}  // namespace zozo::test
