// INFO, GETLOGO and GETVGA on the built tool, the round trips through the
// writing functions, and the check of written images on real layouts.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "core/bytes.hpp"
#include "support/bmp_writer.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// The image is 256 KiB and ends at the top of the 32-bit address space, so an offset becomes a
// chain pointer by adding 0xFFFC0000: the link to the module at 0x2000 appears as FFFC2000 in the
// INFO map. The cases below get such pointers from top_address.
constexpr std::uint32_t kSize = 0x40000;
constexpr std::uint32_t kControl = 0x3E000;

const fs::path examples = fs::path(ZOZO_SOURCE_DIR) / "examples";

// A chain of a stored module, a logo module holding `logo_data` and a VGA
// BIOS module holding `vga_data`.
RomPlan chain_plan(const Bytes& logo_data, const Bytes& vga_data) {
    // The cases change modules by position, so the order must stay: index 0 is the stored module,
    // 1 the logo and 2 the VGA BIOS. Moving an offset also changes the addresses that the expected
    // messages quote.
    RomPlan plan;
    plan.size = kSize;
    // Clear of the module footprints, the last of which ends near 0x18000, and of the usercode
    // area that one test puts at 0x20000 to 0x20FFF.
    plan.control_block = kControl;
    // The expanded length comes from the data before compression, so header and stream agree until
    // a case overrides one of them.
    plan.modules = {
        ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x100, .footprint = 0x200,
                   .payload = Bytes(0x100, 0x42)},
        ModulePlan{.offset = 0x2000, .id = 0x4C00, .method = 5, .expanded = static_cast<std::uint32_t>(logo_data.size()),
                   .footprint = 0xA000, .payload = lh5_payload(logo_data)},
        ModulePlan{.offset = 0x10000, .id = 0x5200, .method = 5,
                   .expanded = static_cast<std::uint32_t>(vga_data.size()), .footprint = 0x8000,
                   .payload = lh5_payload(vga_data)},
    };
    return plan;
}

// The size is 18 bytes ahead of the planes plus four planes of 80 bytes x 480 lines: 18 + 4 x
// 38400 = 153618. GETLOGO's length message quotes this number.
Bytes sample_pgx() {
    // The blank logo: 640 x 480 without palette, planes of zeros.
    Bytes pgx(153618, 0);
    // The last four of these 14 bytes are width and height, low byte first: 0x80 0x02 is 0x0280 =
    // 640, and 0xE0 0x01 is 0x01E0 = 480. The four bytes between them and the planes stay zero.
    const std::uint8_t head[] = {'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F, 0x80, 0x02, 0xE0, 0x01};
    std::copy(std::begin(head), std::end(head), pgx.begin());
    return pgx;
}

// Serves both as the module in the chain and as vga.bin in the VerifyCli test, so the VGA BIOS
// written there equals the one it replaces.
Bytes vga_bios() { return make_option_rom(16, 0x5A); }

TEST(InfoCli, SampleRomMap) {
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    const ProcessResult r = run_zozo({"INFO", "sample.rom", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out,
              "\nROM file: 262144 bytes (0x40000)\n"
              "Control block at 0x3E000, first module pointer FFFC0400 (offset 0x400)\n"
              "\n  Offset     Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr Type     Check\n"
              "00000400 FFFC2000 1 1.4 4101 01 5 000E0000 00000F00 00000042 00001BE0          ok\n"
              "00002000 FFFC4000 1 1.4 4300 07 0 000D0000 00000800 00000800 00001000          ok\n"
              "00004000 FFFD0000 1 1.4 4C00 01 5 00000000 00004B12 000005FE 0000A000 logo     ok\n"
              "00010000 FFFD8020 1 1.4 5200 01 5 000C0000 00006000 00001FF2 00008000 VGA BIOS ok\n"
              "00018020 00000000 1 1.4 4D00 01 5 000F0000 00014000 0000D184 0000FFC0          ok\n"
              "\nUsercode area at 0x28000:\n"
              "\n id  rev   size   ltim loadaddr etim etyp   entry  check\n"
              "NIC1 00  00000800  05  000C8000  06   00  00000003 ok\n"
              "EOF\0 00  00000000  00  00000000  00   00  00000000 ok\n"
              "\nAvailable usercode space: 30608 bytes\n"
              "\nDone!\n"s);
    // The map is the result: -s keeps it and drops only "Done!".
    const ProcessResult silent = run_zozo({"INFO", "sample.rom", "-s"}, dir.path());
    EXPECT_EQ(silent.out, r.out.substr(0, r.out.size() - 7));
}

// INFO ends with 0 for a sound chain, with 8 when the chain is found but a module or link fails
// its check, and with 4 when there is no chain to walk. In the failing cases the finding stands in
// the output and the error line closes it.
TEST(InfoCli, ExitCodeSaysWhetherEveryModuleIsSound) {
    struct Case {
        const char* what;
        // Edits the plan before make_rom turns it into an image, so a case names just the field it
        // breaks.
        std::function<void(RomPlan&)> change;
        int code;
        std::string found;  // in standard output
    };
    // A first module 26 bytes before the end must fail, so a header takes more than 26 bytes. The
    // footprint 0x1000 - 26 = 0xFE6 counted from 0x1000 would end at 0x1FE6; that it must reach
    // the header at 0x2000 shows that it is counted from behind the module's own header. In the
    // loop case the last module links back to the first, and the walk has to stop there.
    const Case cases[] = {
        {"sound", [](RomPlan&) {}, 0, "\nDone!\n"},
        {"unknown method", [](RomPlan& p) { p.modules[0].method = 9; }, 8,
         "00001000 FFFC2000 1 1.0 4300 07 9 00050000 00000100 00000100 00000200          method 9 unknown\n"},
        {"loop", [](RomPlan& p) { p.modules[2].link = top_address(kSize, 0x1000); }, 8,
         "VGA BIOS chain loops back to 0x1000\n"},
        {"link past the end", [](RomPlan& p) { p.modules[2].link = top_address(kSize, kSize - 10); }, 8,
         "VGA BIOS link past the end\n"},
        {"first module past the end", [](RomPlan& p) { p.first_module = top_address(kSize, kSize - 26); }, 8,
         "The first module pointer points past the end of the file.\n"},
        {"payload cut short", [](RomPlan& p) { p.modules[1].compressed = kSize; }, 8, "logo     payload cut short\n"},
        {"footprint over the next header", [](RomPlan& p) { p.modules[0].footprint = 0x1000 - 26; }, 8,
         "footprint reaches over the header at 0x2000\n"},
        {"no control block", [](RomPlan& p) { p.control_block.reset(); }, 4,
         "\nNo control block with a first module.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the change is made in the plan itself.
        RomPlan plan = chain_plan(sample_pgx(), vga_bios());
        c.change(plan);
        TempDir dir;
        write_file(dir / "rom.bin", make_rom(plan));
        const ProcessResult r = run_zozo({"INFO", "rom.bin", "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
        // The usercode section is always there.
        EXPECT_NE(r.out.find("\nNo usercode area.\n"), std::string::npos) << r.out;
        if (c.code == 8) {
            EXPECT_TRUE(r.out.ends_with(error_line("BIOS ROM contains modules that fail their check"))) << r.out;
        }
        if (c.code == 4) {
            EXPECT_TRUE(r.out.ends_with(error_line("BIOS ROM contains no module chain"))) << r.out;
        }
    }
}

TEST(InfoCli, UnsoundUsercodeAreaDoesNotDecideTheExitCode) {
    RomPlan plan = chain_plan(sample_pgx(), vga_bios());
    Bytes image = make_rom(plan);
    put_usercode_area(image, 0x20000, 0x1000, {UsercodeModulePlan{{'B', 'O', 'O', 'T'}, Bytes(64, 1)}});
    image[0x20000 + 0x1000 - 32 + 16] ^= 1;  // the first descriptor's checksum no longer holds
    TempDir dir;
    write_file(dir / "rom.bin", image);
    const ProcessResult r = run_zozo({"INFO", "rom.bin", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\nUsercode area at 0x20000:\n\n id  rev"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nThe usercode area is not sound: BIOS ROM contains corrupted usercode area\n"),
              std::string::npos)
        << r.out;
}

// LOGO writes a logo; GETLOGO gives its picture and the switches back; LOGO
// of that picture with those switches gives the same image again.
TEST(GetLogoCli, RoundTripThroughLogoGivesTheSameImage) {
    BmpPlan bmp;
    bmp.width = 96;
    bmp.height = 40;
    bmp.palette = vga_palette();
    for (unsigned i = 0; i < 96 * 40; ++i) bmp.pixels.push_back(static_cast<std::uint8_t>((i / 7 + i % 13) % 16));
    bmp.palette[3] = {0x12, 0x34, 0x56, 0};  // off the reference colours: kept only with -lp
    struct Case {
        std::vector<std::string> placement;
        std::string line;
    };
    const Case cases[] = {
        {{}, "\nLogo 96 x 40 at left 272, top 220: LOGO ... -lx272 -ly220\n"},
        {{"-lx10", "-ly300"}, "\nLogo 96 x 40 at left 10, top 300: LOGO ... -lx10 -ly300\n"},
        {{"-lp"}, "\nLogo 96 x 40 at left 272, top 220: LOGO ... -lx272 -ly220 -lp\n"},
        {{"-lp", "-lx600", "-ly470"}, "\nLogo 96 x 40 at left 600, top 470: LOGO ... -lx600 -ly470 -lp\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        write_file(dir / "rom.bin", make_rom(chain_plan(sample_pgx(), vga_bios())));
        write_file(dir / "logo.bmp", make_bmp(bmp));
        std::vector<std::string> args = {"LOGO", "rom.bin", "logo.bmp", "first.rom", "-s"};
        args.insert(args.end(), c.placement.begin(), c.placement.end());
        ASSERT_EQ(run_zozo(args, dir.path()).exit_code, 0);

        // As a BMP, and as a PNG for a name ending in .png in any case.
        for (const std::string back : {"back.bmp", "back.png", "BACK.PNG"}) {
            SCOPED_TRACE(back);
            const ProcessResult got = run_zozo({"GETLOGO", "first.rom", back, "-n"}, dir.path());
            ASSERT_EQ(got.exit_code, 0) << got.out;
            EXPECT_EQ(got.out, c.line + "\nDone!\n");
            const Bytes written = read_file(dir / back);
            ASSERT_GE(written.size(), 8u);
            EXPECT_EQ(written[1], back.ends_with(".bmp") ? 'M' : 'P');

            // The switches printed, as a script would take them from the line.
            std::vector<std::string> again = {"LOGO", "rom.bin", back, "again.rom", "-s"};
            const std::string switches = c.line.substr(c.line.find("...") + 4);
            std::istringstream words(switches);
            for (std::string w; words >> w;) again.push_back(w);
            ASSERT_EQ(run_zozo(again, dir.path()).exit_code, 0);
            EXPECT_EQ(first_difference(read_file(dir / "again.rom"), read_file(dir / "first.rom")), "");
        }
    }
}

// A true colour picture given its own palette and dithered, scaled down to
// the screen: GETLOGO's PNG and the switches it prints give the same image.
TEST(GetLogoCli, PngRoundTripOfAPictureOfManyColours) {
    ZOZO_REQUIRE_TOOL(convert, "convert");
    TempDir dir;
    ASSERT_EQ(run_process("/bin/sh", {"-c", "convert wizard: -resize 150% wizard.png"}, dir.path()).exit_code, 0);
    write_file(dir / "rom.bin", make_rom(chain_plan(sample_pgx(), vga_bios())));
    ProcessResult r = run_zozo({"LOGO", "rom.bin", "wizard.png", "first.rom", "-lp", "-dither", "-fit", "-s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    r = run_zozo({"GETLOGO", "first.rom", "back.png", "-s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    ASSERT_TRUE(r.out.starts_with("Logo ") && r.out.ends_with(" -lp\n")) << r.out;
    std::vector<std::string> again = {"LOGO", "rom.bin", "back.png", "again.rom", "-s"};
    std::istringstream words(r.out.substr(r.out.find("...") + 4));
    for (std::string w; words >> w;) again.push_back(w);
    ASSERT_EQ(run_zozo(again, dir.path()).exit_code, 0);
    EXPECT_EQ(first_difference(read_file(dir / "again.rom"), read_file(dir / "first.rom")), "");
}

TEST(GetLogoCli, AfterDarkThePictureIsTheWholeScreenInBlack) {
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    ASSERT_EQ(run_zozo({"DARK", "sample.rom", "dark.rom", "-s"}, dir.path()).exit_code, 0);
    const ProcessResult r = run_zozo({"GETLOGO", "dark.rom", "dark.bmp", "-s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "Logo 640 x 480 at left 0, top 0: LOGO ... -lx0 -ly0\n");  // under -s the line alone
    const Bytes bmp = read_file(dir / "dark.bmp");
    ASSERT_EQ(bmp.size(), 118u + 320u * 480u);
    EXPECT_EQ(get_u32le(&bmp[18]), 640u);
    EXPECT_EQ(get_u32le(&bmp[22]), 480u);
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 58), Bytes({0, 0, 0, 0}));  // colour value 0: black
    EXPECT_EQ(std::count(bmp.begin() + 118, bmp.end(), 0), 320 * 480);
}

TEST(GetVgaCli, GivesBackTheFileVgaPutIn) {
    ZOZO_REQUIRE_FILE("/usr/share/vgabios/vgabios.bin");
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file("/usr/share/vgabios/vgabios.bin", dir / "vgabios.bin");
    ASSERT_EQ(run_zozo({"VGA", "sample.rom", "vgabios.bin", "vga.rom", "-s"}, dir.path()).exit_code, 0);
    const ProcessResult r = run_zozo({"GETVGA", "vga.rom", "back.bin", "-v", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // Only the start is compared, since the numbers after "Old: " depend on the VGA BIOS installed
    // on the machine.
    EXPECT_EQ(r.out.rfind("\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\nOld: ", 0), 0u) << r.out;
    EXPECT_EQ(read_file(dir / "back.bin"), read_file(dir / "vgabios.bin"));
    // The listing shows that the two runs left nothing behind but vga.rom and back.bin.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"back.bin", "sample.rom", "vga.rom", "vgabios.bin"}));
}

TEST(GetLogoCli, FailuresOfTheLookupAndOfTheData) {
    struct Case {
        const char* what;
        // Holds just the function; the loop adds the file names and -n.
        std::vector<std::string> args;
        std::function<void(RomPlan&)> change;
        int code;
        std::string message;
        // Matched from the start of a line but not to its end, so it may be a mere beginning, as
        // in the case of the cut stream.
        std::string detail;  // the line before the error line
    };
    // Exit code 4 stands for a failed lookup, 7 for data that does not expand as the header says,
    // and 6 for data that is no picture. The VGA BIOS lookup goes by the footprint too: with
    // 0x7000 instead of 0x8000 the module is not taken for one, although its id is unchanged.
    const Case cases[] = {
        {"no logo", {"GETLOGO"}, [](RomPlan& p) { p.modules[1].id = 0x4100; }, 4, "BIOS ROM contains no logo", ""},
        {"no VGA BIOS", {"GETVGA"}, [](RomPlan& p) { p.modules[2].footprint = 0x7000; }, 4,
         "BIOS ROM contains no VGA BIOS", ""},
        {"unknown method", {"GETLOGO"}, [](RomPlan& p) { p.modules[1].method = 3; }, 7, "Decompression error", ""},
        {"declared length differs", {"GETLOGO"}, [](RomPlan& p) { p.modules[1].expanded = 100; }, 7,
         "Decompression error", "the module at 0x2000 expands to 153618 bytes where the header says 100"},
        {"payload of 4 bytes", {"GETVGA"}, [](RomPlan& p) { p.modules[2].compressed = 4; }, 7, "Decompression error",
         "the module at 0x10000 has a payload of 4 bytes, too short for compressed data"},
        {"stream cut", {"GETLOGO"}, [](RomPlan& p) { p.modules[1].compressed = 30; }, 7, "Decompression error",
         "the module at 0x2000: "},
        {"stored data that is no picture", {"GETLOGO"},
         [](RomPlan& p) {
             // Stored data needs no decompression, and the declared length matches the payload, so
             // the run gets as far as the check of the picture.
             p.modules[1].method = 0;
             p.modules[1].payload = Bytes(0x300, 'x');
             p.modules[1].expanded = 0x300;
         },
         6, "Invalid PGX picture", "The data does not start with \"PG\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RomPlan plan = chain_plan(sample_pgx(), vga_bios());
        c.change(plan);
        TempDir dir;
        write_file(dir / "rom.bin", make_rom(plan));
        write_file(dir / "out.bin", std::string("earlier"));
        const ProcessResult r = run_zozo({c.args[0], "rom.bin", "out.bin", "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_TRUE(r.out.ends_with(error_line(c.message))) << r.out;
        if (!c.detail.empty()) {
            EXPECT_NE(r.out.find("\n" + c.detail), std::string::npos) << r.out;
        }
        // A failed run must leave an existing output file as it was, and the listing after it
        // shows that no other file stays behind.
        EXPECT_EQ(read_file(dir / "out.bin"), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.bin", "rom.bin"}));
    }
}

TEST(ReadCli, CommandLinesOfTheReadFunctions) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string detail;
    };
    // Keywords are accepted in any case, while the messages spell them in capitals. a.rom does not
    // exist, yet the code is 1 and not that of a file error: the arguments are counted before a
    // file is opened. The last case names the input as output.
    const Case cases[] = {
        {{"info"}, 1, "INFO needs a ROM file"},
        {{"INFO", "a.rom", "b.rom"}, 1, "b.rom: INFO takes one file, the ROM file"},
        {{"GETLOGO", "a.rom"}, 1, "GETLOGO needs a ROM file and a BMP file to write"},
        {{"GetVga", "a.rom", "b", "c"}, 1, "c: GETVGA takes two files, the ROM file and the file to write"},
        {{"GETLOGO", "rom.bin", "rom.bin"}, 1, ""},
    };
    const Bytes rom = make_rom(chain_plan(sample_pgx(), vga_bios()));
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "rom.bin", rom);
        const ProcessResult r = run_zozo(c.args, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        if (!c.detail.empty()) {
            EXPECT_NE(r.out.find("\n" + c.detail + "\n"), std::string::npos) << r.out;
        }
        // Matters most for the last case, where writing the result would destroy the ROM file.
        EXPECT_EQ(read_file(dir / "rom.bin"), rom);
    }
}

// Layouts in which writing the new module would destroy the chain: the run
// ends before writing with the check's failure, naming both structures, and
// writes nothing.
TEST(VerifyCli, ImagesThatWouldBreakTheChainAreNotWritten) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(RomPlan&)> change;
        std::string detail;
    };
    const Case cases[] = {
        {"DARK: control block inside the logo's footprint", {"DARK", "rom.bin", "out.rom"},
         [](RomPlan& p) { p.control_block = 0x9000; },
         "the logo module's footprint (0x2000 to 0xC01B) covers the control block at 0x9000"},
        {"VGA: footprint over the next header", {"VGA", "rom.bin", "vga.bin", "out.rom"},
         [](RomPlan& p) {
             p.modules.push_back(ModulePlan{.offset = 0x18010, .id = 0x4D00, .method = 0, .footprint = 0x10, .payload = {}});
         },
         "the VGA BIOS module's footprint (0x10000 to 0x1801B) overlaps the header of the module at 0x18010"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RomPlan plan = chain_plan(sample_pgx(), vga_bios());
        c.change(plan);
        TempDir dir;
        write_file(dir / "rom.bin", make_rom(plan));
        write_file(dir / "vga.bin", vga_bios());
        write_file(dir / "out.rom", std::string("earlier"));
        std::vector<std::string> args = c.args;
        args.push_back("-n");
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 8) << r.out;
        EXPECT_NE(r.out.find("\n" + c.detail), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(error_line("Verification of the new image failed"))) << r.out;
        EXPECT_EQ(read_file(dir / "out.rom"), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin", "vga.bin"}));
    }
}

}  // namespace
}  // namespace zozo::test
