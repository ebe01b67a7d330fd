// The run driver around DARK, LOGO and VGA when a write fails part way: the
// file-size limit of the shell makes writes past it fail (SIGXFSZ ignored).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "module_run_helpers.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

// bash -c takes the word after the script as $0, so exec starts ZOZO_BINARY and the arguments
// arrive as $1, $2 and so on, quoted to stay whole words. Three arguments make the script end in
// exec "$0" "$1" "$2" "$3". The ignored signal and the limit both survive exec, so a write past
// the limit returns an error to the program instead of killing it.
ProcessResult run_limited(const TempDir& dir, unsigned limit_kib, const std::vector<std::string>& args) {
    std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(limit_kib) + "; exec \"$0\"";
    for (std::size_t i = 0; i < args.size(); ++i) command += " \"$" + std::to_string(i + 1) + "\"";
    std::vector<std::string> argv{"-c", command, ZOZO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process("/bin/bash", argv, dir.path());
}

// The picture has 307,200 pixels. Even at four bits each they take 153,600 bytes, well over the
// 65,536 that the 64 KiB LOGO case lets a file hold.
std::vector<std::uint8_t> full_screen_bmp() {
    BmpPlan bmp;
    bmp.width = 640;
    bmp.height = 480;
    bmp.palette = vga_palette();
    bmp.pixels.assign(640 * 480, 4);
    return make_bmp(bmp);
}

TEST(DriverModuleRuns, FailedWritesEndWithTheFileErrorAndLeaveNothingBehind) {
    struct {
        const char* what;
        unsigned limit_kib;
        std::vector<std::string> args;
        std::string failing_file;
    } cases[] = {
        {"DARK: the output cannot grow past 64 KiB", 64, {"DARK", "rom.bin", "out.rom"}, "out.rom"},
        {"VGA: the TMP work file cannot take the payload", 4, {"VGA", "rom.bin", "vga.bin", "out.rom"},
         "DROVWORK.TMP"},
        {"LOGO: the PGX work file cannot take the picture", 64, {"LOGO", "rom.bin", "logo.bmp", "out.rom"},
         "DROVWORK.PGX"},
        {"LOGO: the output cannot grow past 200 KiB", 200, {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b"},
         "out.rom"},
    };
    for (const auto& c : cases) {
        for (bool earlier_output : {false, true}) {
            TempDir dir;
            write_file(dir / "rom.bin", module_image());
            write_file(dir / "vga.bin", read_file("/usr/share/vgabios/vgabios.bin"));
            write_file(dir / "logo.bmp", full_screen_bmp());
            if (earlier_output) write_file(dir / "out.rom", std::string("earlier image"));
            std::vector<std::string> args = c.args;
            args.push_back("-s");
            ProcessResult r = run_limited(dir, c.limit_kib, args);
            EXPECT_EQ(r.exit_code, 2) << c.what << "\n" << r.out << r.err;
            // "File too large" is the system's text for EFBIG, the error a write gets at the
            // limit, and the line before it tells which file was being written.
            EXPECT_TRUE(r.out.ends_with("\n" + c.failing_file + "\nFile too large" + error_line("File I/O error")))
                << c.what << "\n" << r.out;
            std::vector<std::string> expected{"logo.bmp", "rom.bin", "vga.bin"};
            if (earlier_output) {
                // The expected names are in sorted order, which puts out.rom second, after
                // logo.bmp. Its 13 bytes are the length of "earlier image", so a failed run must
                // leave the old output in place.
                expected.insert(expected.begin() + 1, "out.rom");
                EXPECT_EQ(read_file(dir / "out.rom").size(), 13u) << c.what;
            }
            EXPECT_EQ(dir.entries(), expected) << c.what;
        }
    }
}

}  // namespace
}  // namespace zozo::test
