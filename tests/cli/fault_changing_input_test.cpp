// Inputs and work files whose size changes while a run reads them, made at an
// exact read with a preloaded library (tests/support/fault_inject.cpp): a file
// that shrinks, grows or is emptied between the size check and the end of its
// reading ends the run with that file's "File I/O error", exit code 2, and no
// output, so that no header can describe bytes other than the ones written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "cli/supervised_process.hpp"
#include "support/process.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string file;  // the file that changes
    int read;          // before its n-th read
    long long size;    // to this size
};

TEST(FaultChangingInput, AFileThatChangesSizeWhileReadIsItsFileError) {
    ASSERT_TRUE(fs::exists(ZOZO_FAULT_INJECT));
    const std::vector<std::string> vga = {"VGA", "rom.bin", "vga.bin", "out.rom", "-n"};
    const std::vector<std::string> logo = {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-n", "-b"};
    const std::vector<std::string> dark = {"DARK", "rom.bin", "out.rom", "-n"};
    const std::vector<std::string> user = {"USER", "rom.bin", "module.bin", "out.rom", "-etyp1", "-n"};
    const Case cases[] = {
        {"VGA BIOS emptied before its first read", vga, "vga.bin", 1, 0},
        {"VGA BIOS cut to half in the middle of its reading", vga, "vga.bin", 2, 0x4B00},
        {"VGA BIOS grown in the middle of its reading", vga, "vga.bin", 3, 0x9600 + 100},
        {"BMP cut short in its pixel data", logo, "logo.bmp", 2, 70000},
        {"BMP grown while read", logo, "logo.bmp", 1, 200000},
        {"PGX work file cut short when read back", logo, "DROVWORK.PGX", 1, 1000},
        {"PGX work file grown when read back", logo, "DROVWORK.PGX", 1, 153618 + 1},
        {"TMP work file cut short when copied into the image", vga, "DROVWORK.TMP", 1, 10},
        {"ROM cut short while scanned", dark, "rom.bin", 2, 0x18000},
        {"ROM grown while scanned", dark, "rom.bin", 1, 0x50000},
        {"usercode module cut short", user, "module.bin", 2, 0x10000},
        {"usercode module grown", user, "module.bin", 1, 0x30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Bytes rom = module_image();
        put_usercode_area(rom, 0x30000, 0x8000, {});
        write_file(dir / "rom.bin", rom);
        Bytes vga = few_valued_bytes(0x9600, 1);
        vga[0] = 0x55, vga[1] = 0xAA;  // a VGA BIOS starts with the option ROM signature
        write_file(dir / "vga.bin", vga);
        write_file(dir / "module.bin", few_valued_bytes(0x20000 - 0x2000, 2));
        write_file(dir / "logo.bmp", striped_bmp());
        // Usercode needs room for the module: the area is 32 KiB.
        if (c.file == "module.bin") {
            Bytes big = module_image();
            big.resize(0x100000, 0xFF);
            put_usercode_area(big, 0x40000, 0x80000, {});
            write_file(dir / "rom.bin", big);
        }

        ChildOptions options;
        options.env = {"LD_PRELOAD=" ZOZO_FAULT_INJECT, "ZOZO_FAULT_PATH=" + (dir / c.file).string(),
                       "ZOZO_FAULT_READ=" + std::to_string(c.read), "ZOZO_FAULT_SIZE=" + std::to_string(c.size)};
        // The same run without the change succeeds.
        ChildOptions unchanged = options;
        unchanged.env.resize(1);
        const ChildResult fine = run_supervised(c.args, dir.path(), unchanged);
        ASSERT_EQ(fine.exit_code, 0) << fine.out << fine.err;
        fs::remove(dir / "out.rom");
        const auto before = dir.entries();

        const ChildResult r = run_supervised(c.args, dir.path(), options);
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "\n" + c.file + "\nThe file changed size while it was read" + error_line("File I/O error"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.entries(), before) << "output or work file left";
    }
}

}  // namespace
}  // namespace zozo::test
