// GETUSER, DELUSER and EXTRACT on the built tool: what they print and write,
// the rules every output follows (an output that is an input, a name kept
// for work files, a folder that exists), and the round trips through USER
// adding with Debian's option ROMs and through GETVGA, GETLOGO and GETUSER.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

const fs::path examples = fs::path(ZOZO_SOURCE_DIR) / "examples";

// The names in `dir` and in each folder in it ("out/index.txt"), sorted.
std::vector<std::string> tree(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TakeOutCli, GetuserDeluserAndExtractOfTheSample) {
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");

    ProcessResult r = run_zozo({"GETUSER", "sample.rom", "nic.bin", "-idNIC1", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "\nDone!\n");
    const Bytes sample = read_file(dir / "sample.rom");
    EXPECT_EQ(read_file(dir / "nic.bin"), Bytes(sample.begin() + 0x28010, sample.begin() + 0x28810));

    // -v: the area as read, then the module chosen.
    r = run_zozo({"DELUSER", "sample.rom", "none.rom", "-idNIC1", "-n", "-v"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out.rfind("\nRev Chk Res2 Res3 HdrId InvId    Space\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nModule NIC1: 2048 bytes at 0x28010\n\nSRev Chk Res2 Res3\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nDone!\n"));
    r = run_zozo({"USER", "none.rom", "-s"}, dir.path());
    EXPECT_EQ(r.out, "\n id  rev   size   ltim loadaddr etim etyp   entry\n"
                     "EOF\0 00  00000000  00  00000000  00   00  00000000\n"
                     "\nAvailable usercode space: 32688 bytes\n"s);

    r = run_zozo({"EXTRACT", "sample.rom", "parts/", "-n", "-v"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "Wrote 00000400-4101.bin, 3840 bytes\n"
                     "Wrote 00002000-4300.bin, 2048 bytes\n"
                     "Wrote 00004000-4C00-logo.pgx, 19218 bytes\n"
                     "Wrote 00004000-4C00-logo.bmp, 19318 bytes\n"
                     "Wrote 00010000-5200-vga.bin, 24576 bytes\n"
                     "Wrote 00018020-4D00.bin, 81920 bytes\n"
                     "Wrote user-NIC1-00.bin, 2048 bytes\n"
                     "Wrote index.txt, 1102 bytes\n"
                     "\nDone!\n");
    // -s: nothing printed, the same folder.
    r = run_zozo({"EXTRACT", "sample.rom", "again", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    for (const char* name : {"00000400-4101.bin", "00004000-4C00-logo.bmp", "user-NIC1-00.bin", "index.txt"})
        EXPECT_EQ(read_file(dir / "again" / name), read_file(dir / "parts" / name)) << name;

    // EXTRACT gives what the reading functions give one by one.
    ASSERT_EQ(run_zozo({"GETVGA", "sample.rom", "vga.bin", "-s"}, dir.path()).exit_code, 0);
    ASSERT_EQ(run_zozo({"GETLOGO", "sample.rom", "logo.bmp", "-s"}, dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(dir / "parts" / "00010000-5200-vga.bin"), read_file(dir / "vga.bin"));
    EXPECT_EQ(read_file(dir / "parts" / "00004000-4C00-logo.bmp"), read_file(dir / "logo.bmp"));
    EXPECT_EQ(read_file(dir / "parts" / "user-NIC1-00.bin"), read_file(dir / "nic.bin"));
    EXPECT_EQ(read_file(dir / "sample.rom"), sample);
    // Nothing else left: no temporary file or folder.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"again", "logo.bmp", "nic.bin", "none.rom", "parts", "sample.rom", "vga.bin"}));
}

TEST(TakeOutCli, OutputsFollowTheRulesOfEveryOutput) {
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::create_directory(dir / "exists");
    write_file(dir / "exists" / "keep.txt", std::string("kept"));
    write_file(dir / "file", std::string("a file"));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string end;  // of standard output
        int code;
    };
    const std::string kept = "DROVWORK.PGX and DROVWORK.TMP in the current folder are kept for work files\n";
    const Case cases[] = {
        {"EXTRACT into a folder that exists", {"EXTRACT", "sample.rom", "exists"},
         "\nexists\nAlready exists; EXTRACT writes into a new folder only" + error_line("File I/O error"), 2},
        {"EXTRACT onto a file", {"EXTRACT", "sample.rom", "file"},
         "\nfile\nAlready exists; EXTRACT writes into a new folder only" + error_line("File I/O error"), 2},
        {"EXTRACT into a folder that is the ROM", {"EXTRACT", "sample.rom", "sample.rom"},
         error_line("Output folder sample.rom is the input file sample.rom"), 1},
        {"EXTRACT into a work file's name", {"EXTRACT", "sample.rom", "DROVWORK.TMP"},
         "\n" + kept + "ERROR: Output folder DROVWORK.TMP is the work file DROVWORK.TMP\a\n", 1},
        {"EXTRACT into a folder whose parent is missing", {"EXTRACT", "sample.rom", "missing/out"},
         "\nmissing/out\n" + missing_folder_reason() + error_line("File I/O error"), 2},
        {"EXTRACT of an image without a chain", {"EXTRACT", "file", "out"},
         error_line("BIOS ROM contains no module chain"), 4},
        {"GETUSER onto its ROM", {"GETUSER", "sample.rom", "sample.rom", "-idNIC1"},
         error_line("Output file sample.rom is the input file sample.rom"), 1},
        {"DELUSER onto a work file's name", {"DELUSER", "sample.rom", "DROVWORK.PGX", "-idNIC1"},
         "\n" + kept + "ERROR: Output file DROVWORK.PGX is the work file DROVWORK.PGX\a\n", 1},
        {"GETUSER into a folder", {"GETUSER", "sample.rom", "exists", "-idNIC1"},
         "\nexists\nIs a directory" + error_line("File I/O error"), 2},
        {"GETUSER of an ID the area lacks", {"GETUSER", "sample.rom", "out.bin", "-idNIC2"},
         error_line("BIOS ROM contains no usercode module NIC2"), 4},
        {"DELUSER past the only module", {"DELUSER", "sample.rom", "out.rom", "-idNIC1", "-at2"},
         "\n-at2 is past the last of them; its data are at 0x28010" +
             error_line("BIOS ROM holds 1 usercode module NIC1"), 4},
        {"DELUSER without -id", {"DELUSER", "sample.rom", "out.rom"},
         "\nDELUSER needs -id<ID>, the ID of the usercode module" + error_line("Syntax error / Use -h for info"), 1},
    };
    const std::vector<std::string> before = tree(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.push_back("-n");
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_TRUE(r.out.ends_with(c.end)) << r.out;
        // Nothing made, nothing changed, no temporary file or folder left.
        EXPECT_EQ(tree(dir.path()), before);
    }
    EXPECT_EQ(read_file(dir / "exists" / "keep.txt"), Bytes({'k', 'e', 'p', 't'}));
}

TEST(TakeOutCli, ALinkThatLeadsNowhereIsAFolderThatExists) {
    TempDir dir;
    ZOZO_REQUIRE_SYMLINKS(dir.path());
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::create_symlink("nowhere", dir / "link");
    const ProcessResult r = run_zozo({"EXTRACT", "sample.rom", "link", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nlink\nAlready exists; EXTRACT writes into a new folder only" +
                                error_line("File I/O error")))
        << r.out;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "sample.rom"}));
}

// Debian's option ROMs through USER adding, GETUSER and DELUSER.
TEST(TakeOutCli, RoundTripsWithDebiansOptionRoms) {
    const fs::path virtio = "/usr/lib/ipxe/qemu/pxe-virtio.rom", e1000 = "/usr/lib/ipxe/qemu/pxe-e1000.rom";
    ZOZO_REQUIRE_FILE(virtio);
    ZOZO_REQUIRE_FILE(e1000);
    // 1 MiB: a chain and an area of 512 KiB whose free bytes are 0xFF.
    RomPlan plan;
    plan.size = 0x100000;
    plan.control_block = 0xFE000;
    plan.modules = {ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x100, .footprint = 0x200,
                               .payload = Bytes(0x100, 0x42)}};
    Bytes rom = make_rom(plan);
    put_usercode_area(rom, 0x40000, 0x80000, {UsercodeModulePlan{{'F', 'I', 'R', 'S'}, Bytes(0x321, 0x17)}});

    TempDir dir;
    write_file(dir / "rom.bin", rom);
    fs::copy_file(virtio, dir / "virtio.rom");
    fs::copy_file(e1000, dir / "e1000.rom");
    const auto zozo = [&](std::vector<std::string> args) {
        args.push_back("-s");
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << args[0] << r.out;
    };
    zozo({"USER", "rom.bin", "virtio.rom", "one.rom", "-idPXE1", "-ltim5", "-etim6"});
    zozo({"USER", "one.rom", "e1000.rom", "two.rom", "-idPXE2", "-etyp4"});  // as a boot loader: no option ROM test
    zozo({"USER", "rom.bin", "e1000.rom", "only2.rom", "-idPXE2", "-etyp4"});

    // USER add, then GETUSER: the file back.
    zozo({"GETUSER", "two.rom", "virtio.back", "-idPXE1"});
    zozo({"GETUSER", "two.rom", "e1000.back", "-idPXE2"});
    EXPECT_EQ(read_file(dir / "virtio.back"), read_file(virtio));
    EXPECT_EQ(read_file(dir / "e1000.back"), read_file(e1000));
    // USER add, then DELUSER: the image before the add.
    zozo({"DELUSER", "one.rom", "none.rom", "-idPXE1"});
    EXPECT_EQ(first_difference(read_file(dir / "none.rom"), rom), "");
    zozo({"DELUSER", "two.rom", "back1.rom", "-idPXE2"});
    EXPECT_EQ(first_difference(read_file(dir / "back1.rom"), read_file(dir / "one.rom")), "");
    // With a module before it and one after it: the one after moves into its place.
    zozo({"DELUSER", "two.rom", "back2.rom", "-idPXE1"});
    EXPECT_EQ(first_difference(read_file(dir / "back2.rom"), read_file(dir / "only2.rom")), "");
    // EXTRACT gives each of them as GETUSER does.
    zozo({"EXTRACT", "two.rom", "parts"});
    EXPECT_EQ(read_file(dir / "parts" / "user-PXE1-00.bin"), read_file(virtio));
    EXPECT_EQ(read_file(dir / "parts" / "user-PXE2-00.bin"), read_file(e1000));
    EXPECT_EQ(read_file(dir / "parts" / "user-FIRS-00.bin"), Bytes(0x321, 0x17));
}

}  // namespace
}  // namespace zozo::test
