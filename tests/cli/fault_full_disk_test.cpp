// A full disk while the output or a work file is written, made with a file
// size limit on the real binary (SIGXFSZ ignored, or at its default action as
// after `ulimit -f` in a plain shell): the run must report that file's
// "File I/O error" under the name it was given with "File too large" as the
// reason, end with exit code 2, and leave neither an output (an earlier file
// stays as it was) nor a work file, with every input unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/supervised_process.hpp"
#include "fuzz/reference_model.hpp"
#include "logo/blank_logo.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 256 KiB: a logo module, a VGA BIOS module and a usercode area.
Bytes make_image() {
    RomPlan plan;
    plan.size = 0x40000;
    plan.control_block = 0x3E000;
    ModulePlan logo;
    logo.offset = 0x4000;
    logo.id = 0x4C00;
    logo.footprint = 0x1000;
    logo.payload = random_bytes(0x400, 1);
    logo.expanded = 153618;
    ModulePlan vga;
    vga.offset = 0x10000;
    vga.id = 0x5200;
    vga.footprint = 0x8000;
    vga.payload = random_bytes(0x2000, 2);
    vga.expanded = 0x6000;
    plan.modules = {logo, vga};
    Bytes image = make_rom(plan);
    put_usercode_area(image, 0x28000, 0x8000, {});
    return image;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    rlim_t limit;
    std::string failing_name;  // the name printed before the error line
    std::string output = "out.rom";
    bool earlier_output = false;
    bool default_sigxfsz = false;  // as in a plain shell after `ulimit -f`
};

TEST(FaultFullDisk, FileIoErrorForTheFileBeingWrittenAndNothingLeft) {
    const Bytes image = make_image();
    BmpPlan picture;
    picture.width = 640;
    picture.height = 480;
    // A VGA BIOS file starts with the option ROM signature.
    Bytes vga = random_bytes(0x20000, 3);
    vga[0] = 0x55;
    vga[1] = 0xAA;
    const std::map<std::string, Bytes> inputs = {
        {"rom.bin", image},
        {"logo.bmp", make_bmp(picture)},
        {"vga.bin", vga},  // its payload is larger than 64 KiB
        {"module.bin", random_bytes(100, 4)},
    };
    const Bytes earlier(1000, 0x5A);

    const Case cases[] = {
        {"DARK, output", {"DARK", "rom.bin", "out.rom"}, 0x10000, "out.rom"},
        {"DARK, output short by its last byte", {"DARK", "rom.bin", "out.rom"}, 0x40000 - 1, "out.rom"},
        {"DARK, output over an earlier file", {"DARK", "rom.bin", "out.rom"}, 0x10000, "out.rom", "out.rom", true},
        {"DARK, output in a subdirectory", {"DARK", "rom.bin", "sub/new.rom"}, 0x8000, "sub/new.rom",
         "sub/new.rom"},
        {"LOGO, PGX work file", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b"}, 100000, "DROVWORK.PGX"},
        {"VGA, TMP work file", {"VGA", "rom.bin", "vga.bin", "out.rom"}, 0x10000, "DROVWORK.TMP"},
        {"VGA, TMP work file over an earlier output", {"VGA", "rom.bin", "vga.bin", "out.rom", "-v"}, 0x8000,
         "DROVWORK.TMP", "out.rom", true},
        {"USER add, output", {"USER", "rom.bin", "module.bin", "out.rom", "-etyp1"}, 0x10000, "out.rom"},
        {"USER add, output short by its last byte", {"USER", "rom.bin", "module.bin", "out.rom", "-etyp4"},
         0x40000 - 1, "out.rom"},
        // The limit's signal at its default action would end the process
        // and leave every file behind; the run ignores it.
        {"DARK, output, SIGXFSZ at its default action", {"DARK", "rom.bin", "out.rom"}, 0x10000, "out.rom", "out.rom",
         false, true},
        {"LOGO, PGX work file, SIGXFSZ at its default action", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b"}, 100000,
         "DROVWORK.PGX", "out.rom", true, true},
        {"VGA, TMP work file, SIGXFSZ at its default action", {"VGA", "rom.bin", "vga.bin", "out.rom"}, 0x10000,
         "DROVWORK.TMP", "out.rom", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "sub");
        for (const auto& [name, bytes] : inputs) write_file(dir / name, bytes);
        if (c.earlier_output) write_file(dir / c.output, earlier);
        const auto before = dir.entries();

        ChildOptions options;
        options.file_size_limit = c.limit;
        options.default_sigxfsz = c.default_sigxfsz;
        const ChildResult r = run_supervised(c.args, dir.path(), options);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_NE(r.out.find("\n" + c.failing_name + "\nFile too large\nERROR: File I/O error\a\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(r.err, "");

        EXPECT_EQ(dir.entries(), before) << "files left or removed";
        EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
        if (c.earlier_output) {
            EXPECT_EQ(read_file(dir / c.output), earlier) << "earlier output changed";
        }
        for (const auto& [name, bytes] : inputs) {
            EXPECT_EQ(read_file(dir / name), bytes) << name << " changed";
        }
    }
}

// The limit itself lets through a run whose files all fit under it, so the
// failures above come from the files named there.
TEST(FaultFullDisk, RunWhoseFilesFitTheLimitSucceeds) {
    const Bytes image = make_image();
    TempDir dir;
    write_file(dir / "rom.bin", image);
    ChildOptions options;
    options.file_size_limit = image.size();
    const ChildResult r = run_supervised({"DARK", "rom.bin", "out.rom", "-s"}, dir.path(), options);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const Bytes dark(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());
    EXPECT_EQ(read_file(dir / "out.rom"), model::replaced_module(image, 0x4000, logo::blank_logo_size, dark));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"}));
}

}  // namespace
}  // namespace zozo::test
