// Every function of the built tool on layouts where the image's structures
// overlap: the writes that would reach over another structure end before the
// output exists, naming both; INFO shows the overlaps in its map; the reading
// functions and the writes that touch nothing of another go on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/sample_layouts.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

TEST(OwnerMapCli, EveryFunctionOnOverlappingStructures) {
    const Bytes over_payload = area_over_logo_payload();
    const Bytes in_logo = area_moved(0x5000);
    const Bytes over_vga = area_moved(0x14000);
    struct Case {
        std::vector<std::string> args;
        const Bytes& rom;
        int code;
        std::string found;  // in standard output; for a refusal its detail line
        std::vector<std::string> left;  // the files afterwards
        std::string also = {};          // in standard output too
    };
    const std::vector<std::string> inputs = {"logo.bmp", "module.bin", "out.rom", "rom.bin", "vga.bin"};
    const Case cases[] = {
        {{"INFO", "rom.bin"}, over_payload, 8,
         "00004000 FFFD0000 1 1.4 4C00 01 5 00000000 00004B12 000005FE 0000A000 logo     footprint reaches over the "
         "usercode area at 0x3100\n",
         inputs,
         "\nUsercode area at 0x3100:\n\n id  rev   size   ltim loadaddr etim etyp   entry  check\n"
             "MODA 00  00000F0B  00  00007C00  00   01  00000000 data overlaps the header of the module at 0x4000\n"
             "EOF\0 00  00000000  00  00000000  00   00  00000000 ok\n"
             "\nAvailable usercode space: 48773 bytes\n"
             "\n1 of 5 modules and 1 of 2 usercode descriptors fail their check"
             "\nERROR: BIOS ROM contains modules that fail their check\a\n"s},
        {{"USER", "rom.bin", "module.bin", "out.rom", "-etyp1"}, over_payload, 8,
         "the new usercode module (0x401B to 0x441B) overlaps the payload of the module at 0x4000", inputs},
        {{"DARK", "rom.bin", "out.rom"}, in_logo, 8,
         "the logo module's footprint (0x4000 to 0xE01B) covers the usercode area at 0x5000", inputs},
        {{"LOGO", "rom.bin", "logo.bmp", "out.rom"}, in_logo, 8,
         "the logo module's footprint (0x4000 to 0xE01B) covers the usercode area at 0x5000", inputs},
        {{"VGA", "rom.bin", "vga.bin", "out.rom"}, over_vga, 8,
         "the VGA BIOS module's footprint (0x10000 to 0x1801B) overlaps the usercode area at 0x14000", inputs},
        // An area in the fill of the logo module can still be added to and listed.
        {{"USER", "rom.bin", "module.bin", "out.rom", "-etyp1"}, in_logo, 0, "\nDone!\n", inputs},
        {{"USER", "rom.bin"}, in_logo, 0,
         "\n id  rev   size   ltim loadaddr etim etyp   entry\nNIC1 00  00000800  05  000C8000  06   00  00000003\n",
         inputs},
        {{"GETLOGO", "rom.bin", "got.bmp"}, in_logo, 0, "\nDone!\n",
         {"got.bmp", "logo.bmp", "module.bin", "out.rom", "rom.bin", "vga.bin"}},
        {{"GETVGA", "rom.bin", "got.bin"}, over_vga, 0, "\nDone!\n",
         {"got.bin", "logo.bmp", "module.bin", "out.rom", "rom.bin", "vga.bin"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        TempDir dir;
        write_file(dir / "rom.bin", c.rom);
        write_file(dir / "logo.bmp", read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "logo.bmp"));
        write_file(dir / "vga.bin", make_option_rom(16, 0x5A));
        write_file(dir / "module.bin", few_valued_bytes(0x400, 5));
        write_file(dir / "out.rom", std::string("earlier"));
        std::vector<std::string> args = c.args;
        args.push_back("-n");
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.also), std::string::npos) << r.out;
        EXPECT_EQ(dir.entries(), c.left);
        const bool writes = c.args[0] != "INFO" && c.args[0] != "GETLOGO" && c.args[0] != "GETVGA" && c.args.size() > 2;
        if (c.code == 8 && writes) {
            EXPECT_TRUE(r.out.ends_with("\n" + c.found + error_line("Verification of the new image failed"))) << r.out;
            EXPECT_EQ(read_file(dir / "out.rom"), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        } else if (writes) {
            EXPECT_EQ(read_file(dir / "out.rom").size(), c.rom.size());
        }
    }
}

}  // namespace
}  // namespace zozo::test
