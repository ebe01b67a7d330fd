// USER runs of the built tool: listing and adding usercode modules.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"
#include "usercode/fixture.hpp"

namespace zozo::test {
namespace {

using namespace std::string_literals;

const std::string kHeading = "\n id  rev   size   ltim loadaddr etim etyp   entry\n";
// The s suffix keeps the full length; without it the string would end at the NUL that pads EOF to
// the four characters of an ID.
const std::string kEofLine = "EOF\0 00  00000000  00  00000000  00   00  00000000\n"s;
constexpr std::uint32_t kArea = 0x2000;
constexpr std::uint32_t kSpace = 0x1000;

// Byte i is i * 13 + seed modulo 256, so seed 5 gives 05, 12, 1F. As 13 is odd, 256 bytes in a row
// hold every value once.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return v;
}

// The background has a 'U' at 0x90 and again every 256 bytes outside the area, so the search for
// the area must get past bytes that merely look like part of its header.
std::vector<std::uint8_t> rom_image(const std::vector<UsercodeModulePlan>& modules = {}) {
    auto image = pattern(0x4000, 5);
    put_usercode_area(image, kArea, kSpace, modules);
    return image;
}

UsercodeModulePlan boot_module() { return {{'B', 'O', 'O', 'T'}, pattern(0x123, 1)}; }

// -s drops the heading-free closing line "Done!", and -v brings it back even beside -s. The second
// run also spells the command in lower case.
TEST(UserCli, ListingWithAndWithoutSilentAndVerbose) {
    TempDir dir;
    write_file(dir / "rom.bin", rom_image({boot_module()}));
    // An empty area has 80 bytes taken, 16 and 64; a module takes its data and 32 bytes more. Here
    // 4096 - 16 - 291 - 96 leaves 3693.
    const std::string listing = kHeading + "BOOT 00  00000123  05  00007C00  00   01  00000000\n" + kEofLine +
                                "\nAvailable usercode space: " + std::to_string(kSpace - 16 - 0x123 - 96) + " bytes\n";

    ProcessResult r = run_zozo({"USER", "rom.bin", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, listing + "\nDone!\n");
    EXPECT_EQ(r.err, "");

    r = run_zozo({"user", "rom.bin", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, listing);

    r = run_zozo({"USER", "rom.bin", "-s", "-v"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("\nRev Chk Res2 Res3 HdrId InvId    Space\n", 0), 0u);
    // The first number is the ID inverted bit by bit and read as a little-endian word: U H I D is
    // 55 48 49 44, inverted AA B7 B6 BB, so BBB6B7AA. The second is kSpace.
    EXPECT_NE(r.out.find("UHID  BBB6B7AA 00001000\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nBOOT  00000010 00000123 00   05 00 01 00007C00 00000000 00000000\n"), std::string::npos);
    EXPECT_NE(r.out.find("BOOT 00  00000123  05  00007C00  00   01  00000000\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 7), "\nDone!\n");

    EXPECT_EQ(dir.entries(), std::vector<std::string>{"rom.bin"});
}

// The first add gives every descriptor field a value other than its default, so a switch that is
// dropped or stored in the wrong field shows in the byte comparison. Values are read as
// hexadecimal: -r12 is 0x12 and -ent10 is 16.
TEST(UserCli, AddingWritesTheAreaWithTheNewModule) {
    TempDir dir;
    const auto rom = rom_image({boot_module()});
    const auto module = pattern(200, 77);
    write_file(dir / "rom.bin", rom);
    write_file(dir / "mod.bin", module);

    ProcessResult r = run_zozo({"USER", "rom.bin", "mod.bin", "out.bin", "-etyp4", "-idLDR", "-r12", "-ltim3",
                                "-etim7", "-la9000", "-ent10", "-n"},
                               dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "\nDone!\n");
    UsercodeModulePlan added{{'L', 'D', 'R', ' '}, module};
    added.revision = 0x12, added.load_time = 3, added.exec_time = 7, added.exec_type = 4;
    added.load_address = 0x9000, added.entry_point = 0x10;
    auto want = pattern(0x4000, 5);
    put_usercode_area(want, kArea, kSpace, {boot_module(), added});
    expect_same_bytes(read_file(dir / "out.bin"), want);
    EXPECT_EQ(read_file(dir / "rom.bin"), rom);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mod.bin", "out.bin", "rom.bin"}));

    // Silent adding prints nothing; listing the output shows the new module last.
    r = run_zozo({"USER", "out.bin", "mod.bin", "out2.bin", "-etyp1", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    r = run_zozo({"USER", "out2.bin", "-s"}, dir.path());
    // Without -id the new module gets an ID of four blanks, and its other fields take defaults.
    // Both sizes are C8 because both runs add the 200-byte mod.bin; kEofLine directly behind the
    // second line pins it as the last.
    EXPECT_NE(r.out.find("LDR  12  000000C8  03  00009000  07   04  00000010\n"
                         "     00  000000C8  05  00007C00  00   01  00000000\n" + kEofLine),
              std::string::npos)
        << r.out;
}

struct FailureCase {
    const char* name;
    std::vector<std::uint8_t> rom;
    std::vector<std::string> args;  // after the program name; files: rom.bin, mod.bin, out.bin
    std::string expected;           // end of standard output
    int code;
};

TEST(UserCli, FailuresLeaveNoOutput) {
    auto corrupted = rom_image({boot_module(), boot_module()});
    corrupted[kArea + kSpace - 64 + 10] ^= 1;  // the second descriptor
    auto u_at_end = rom_image();
    u_at_end[u_at_end.size() - 1] = 'U';
    auto no_area = pattern(0x4000, 5);
    const auto add = [](std::vector<std::string> extra) {
        std::vector<std::string> args{"USER", "rom.bin", "mod.bin", "out.bin", "-n"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    const FailureCase cases[] = {
        {"list, no area", no_area, {"USER", "rom.bin", "-n"}, error_line("BIOS ROM contains no usercode area"), 4},
        {"list, corrupted: the lines before it are printed", corrupted, {"USER", "rom.bin", "-n"},
         kHeading + "BOOT 00  00000123  05  00007C00  00   01  00000000\n" +
             error_line("BIOS ROM contains corrupted usercode area"),
         4},
        {"list, a U among the last bytes after a valid area", u_at_end, {"USER", "rom.bin", "-s"},
         kEofLine + "\nAvailable usercode space: " + std::to_string(kSpace - 80) + " bytes\n", 0},
        {"add, no area", no_area, add({"-etyp1"}), error_line("BIOS ROM contains no usercode area"), 4},
        {"add, not an option ROM", rom_image(), add({}),
         "\nNo 55 AA signature at the start of the file" + error_line("Invalid OPROM file"), 6},
        {"add, type 7", rom_image(), add({"-etyp7"}),
         "\n-etyp7: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)" +
             error_line("Usercode execution type not supported"),
         1},
        {"add, entry point at the size", rom_image(), add({"-etyp1", "-ent64"}),
         "\n-ent64: the entry point must lie inside the module of 100 bytes (0 to 63)" +
             error_line("Invalid usercode entry point"),
         1},
        {"add, load time 0A", rom_image(), add({"-etyp1", "-ltimA"}),
         "\n-ltimA: POST progress codes are 0 to 9" + error_line("Invalid POST progress code"), 1},
        {"add, exec time 12", rom_image(), add({"-etyp1", "-etim12"}),
         "\n-etim12: POST progress codes are 0 to 9" + error_line("Invalid POST progress code"), 1},
        {"add, no room", rom_image({{{'B', 'I', 'G', ' '}, pattern(kSpace - 80 - 32 - 99, 0)}}), add({"-etyp1"}),
         "\nThe module needs 100 bytes, 99 available in the usercode area: 1 over" + error_line("Out of usercode space"),
         6},
        {"add, missing module file", rom_image(), {"USER", "rom.bin", "none.bin", "out.bin", "-n"},
         "\nnone.bin\n" + missing_file_reason() + error_line("File I/O error"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "rom.bin", c.rom);
        write_file(dir / "mod.bin", pattern(100, 3));
        ProcessResult r = run_zozo(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        ASSERT_GE(r.out.size(), c.expected.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - c.expected.size()), c.expected);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mod.bin", "rom.bin"}));
    }

    TempDir dir;
    write_file(dir / "rom.bin", rom_image());
    write_file(dir / "mod.bin", std::string());
    ProcessResult r = run_zozo({"USER", "rom.bin", "mod.bin", "out.bin", "-etyp1", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out, "\nmod.bin is empty" + error_line("Invalid zero length file detected"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mod.bin", "rom.bin"}));
}

TEST(UserCli, FileErrorsInTheSearchNameTheRom) {
    TempDir dir;
    auto rom = pattern(0x1000, 0x80);  // no 'U' anywhere but at the end
    for (auto& b : rom)
        if (b == 'U') b = 0;
    // The message names 0xFFA because the 'U' at 0xFFE is taken as lying four bytes into a header,
    // and a header starting there does not fit in 0x1000 bytes. The loop above cleared the other
    // 'U' bytes, so this is the only candidate.
    rom[rom.size() - 2] = 'U';
    write_file(dir / "rom.bin", rom);
    write_file(dir / "mod.bin", pattern(100, 3));
    for (const auto& args : {std::vector<std::string>{"USER", "rom.bin", "-n"},
                             std::vector<std::string>{"USER", "rom.bin", "mod.bin", "out.bin", "-etyp1", "-n"}}) {
        ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "\nrom.bin\nthe usercode area header at 0xFFA runs past the end of the file" +
                             error_line("File I/O error"));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mod.bin", "rom.bin"}));
    }
}

// Debian's option ROMs: the detail line says which test refuses them.
TEST(UserCli, RefusedOptionRomsNameTheTestTheyFail) {
    // The cases also show the order of the tests. 39936 is 19.5 times 2048. 246272 is no multiple
    // of 2048 either, yet its size byte is what gets reported, so that is compared first. The last
    // ROM passes both, 75776 being 37 * 2048, and fails for room: an empty area offers 4096 - 80 =
    // 4016 bytes.
    const struct {
        const char* path;
        std::string out;
    } cases[] = {
        {"/usr/share/seabios/vgabios-stdvga.bin",
         "\nThe size, 39936 bytes, is not a multiple of 2048" + error_line("Invalid OPROM file")},
        {"/usr/lib/ipxe/qemu/efi-pcnet.rom",
         "\nThe size byte says 146 blocks of 512 (74752 bytes) but the file has 246272 bytes" +
             error_line("Invalid OPROM file")},
        {"/usr/lib/ipxe/qemu/pxe-virtio.rom",
         "\nThe module needs 75776 bytes, 4016 available in the usercode area: 71760 over" +
             error_line("Out of usercode space")},
    };
    for (const auto& c : cases) ZOZO_REQUIRE_FILE(c.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        write_file(dir / "rom.bin", rom_image());
        ProcessResult r = run_zozo({"USER", "rom.bin", c.path, "out.bin", "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, 6);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"rom.bin"});
    }
}

// A module whose ID the area already holds is added after a warning line.
TEST(UserCli, DuplicateIdIsAddedWithAWarning) {
    const std::string warning = "\nWarning: the usercode area already holds a module with ID \"BOOT\"; the new one is "
                                "added as well\n";
    const UsercodeModulePlan blank{{' ', ' ', ' ', ' '}, pattern(0x40, 2)};
    const struct {
        const char* what;
        std::vector<UsercodeModulePlan> modules;
        std::vector<std::string> switches;
        std::string out;
    } cases[] = {
        {"same ID", {boot_module()}, {"-idBOOT", "-n"}, warning + "\nDone!\n"},
        {"same ID, a second module before it", {{{'N', 'I', 'C', '1'}, pattern(0x80, 4)}, boot_module()},
         {"-idboot", "-idBOOT", "-n"}, warning + "\nDone!\n"},
        {"same ID, silent", {boot_module()}, {"-idBOOT", "-s"}, ""},
        {"blank ID twice", {blank}, {"-n"},
         "\nWarning: no -id given: the module's ID is four blanks\n"
         "\nWarning: the usercode area already holds a module with ID \"    \"; the new one is added as well\n"
         "\nDone!\n"},
        {"no -id", {boot_module()}, {"-n"}, "\nWarning: no -id given: the module's ID is four blanks\n\nDone!\n"},
        {"no -id, silent", {boot_module()}, {"-s"}, ""},
        {"an ID differing in its blank", {boot_module()}, {"-idBOO", "-n"}, "\nDone!\n"},
        {"an ID differing in case", {boot_module()}, {"-idboot", "-n"}, "\nDone!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "rom.bin", rom_image(c.modules));
        write_file(dir / "mod.bin", pattern(100, 3));
        std::vector<std::string> args{"USER", "rom.bin", "mod.bin", "out.bin", "-etyp1"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
        // The module is added all the same: one more listing line.
        ProcessResult listed = run_zozo({"USER", "out.bin", "-s"}, dir.path());
        EXPECT_EQ(listed.exit_code, 0);
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), static_cast<long>(c.modules.size()) + 6)
            << listed.out;
    }
    // With -v the warning follows the dumps and the new descriptor.
    TempDir dir;
    write_file(dir / "rom.bin", rom_image({boot_module()}));
    write_file(dir / "mod.bin", pattern(100, 3));
    ProcessResult r = run_zozo({"USER", "rom.bin", "mod.bin", "out.bin", "-etyp1", "-idBOOT", "-v", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.ends_with(" 00   05 00 01 00007C00 00000000 00000000\n" + warning + "\nDone!\n")) << r.out;
}

TEST(UserCli, AddingARealOptionRom) {
    const char* path = "/usr/share/vgabios/vgabios.banshee.bin";
    ZOZO_REQUIRE_FILE(path);
    TempDir dir;
    const std::uint32_t area = 0x10000, space = 0x30000;
    auto rom = pattern(0x40000, 9);
    put_usercode_area(rom, area, space, {});
    write_file(dir / "rom.bin", rom);
    ProcessResult r = run_zozo({"USER", "rom.bin", path, "out.bin", "-idVGA", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");

    UsercodeModulePlan vga{{'V', 'G', 'A', ' '}, read_file(path)};
    // Without -etyp the file is stored as an option ROM, whose code is entered at offset 3, behind
    // the 55 AA signature and the size byte.
    vga.exec_type = 0, vga.load_address = 0, vga.entry_point = 3;
    // From here on rom is the expected image. Its form with the empty area must already be on
    // disk, as this changes the same buffer.
    put_usercode_area(rom, area, space, {vga});
    expect_same_bytes(read_file(dir / "out.bin"), rom);

    r = run_zozo({"USER", "out.bin", "-s"}, dir.path());
    EXPECT_EQ(r.out, kHeading + "VGA  00  00008000  05  00000000  00   00  00000003\n" + kEofLine +
                         "\nAvailable usercode space: " + std::to_string(space - 16 - 0x8000 - 96) + " bytes\n");
}

}  // namespace
}  // namespace zozo::test
