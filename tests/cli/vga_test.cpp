// VGA runs of the built tool with real and generated VGA BIOS images.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "module_run_helpers.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

// Takes the top byte of each state because the low bits of such a generator, working modulo 2^32,
// repeat after few steps and would compress. The seed fixes the sequence, so every run gets the
// same bytes.
std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> v(size);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return v;
}

TEST(VgaCli, PayloadIsTheCompressedFile) {
    struct {
        const char* what;
        std::vector<std::uint8_t> vga;
    } cases[] = {
        {"Debian vgabios, 38,400 bytes", read_file("/usr/share/vgabios/vgabios.bin")},
        {"Debian vgabios for banshee, 32,768 bytes", read_file("/usr/share/vgabios/vgabios.banshee.bin")},
        {"Debian seabios stdvga, 39,936 bytes", read_file("/usr/share/seabios/vgabios-stdvga.bin")},
        {"Debian seabios bochs-display, 28,672 bytes", read_file("/usr/share/seabios/vgabios-bochs-display.bin")},
        {"the signature alone", {0x55, 0xAA}},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.vga.empty()) << c.what;
        TempDir dir;
        const std::vector<std::uint8_t> rom = module_image();
        write_file(dir / "rom.bin", rom);
        write_file(dir / "vga.bin", c.vga);
        ProcessResult r = run_zozo({"VGA", "rom.bin", "vga.bin", "out.rom", "-n"}, dir.path());
        ASSERT_EQ(r.exit_code, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "\nDone!\n") << c.what;
        const std::vector<std::uint8_t> out = read_file(dir / "out.rom");
        ASSERT_EQ(out.size(), rom.size()) << c.what;
        EXPECT_EQ(u32_at(out, kVgaPos + 15), c.vga.size()) << c.what;  // Expanded
        const std::vector<std::uint8_t> payload = module_payload(out, kVgaPos);
        // Four bytes for the size read next and at least one of compressed data.
        ASSERT_GE(payload.size(), 5u) << c.what;
        EXPECT_EQ(u32_at(payload, 0), c.vga.size()) << c.what;
        // The payload put into the expected image comes from the output itself, so this comparison
        // covers what surrounds it. Whether the payload is right is left to lhasa_check, which
        // gets the original file to hold it against.
        EXPECT_EQ(first_difference(out, expected_replacement(rom, kVgaPos, static_cast<std::uint32_t>(c.vga.size()),
                                                             payload)),
                  "")
            << c.what;
        EXPECT_EQ(lhasa_check(dir, payload, c.vga), "") << c.what;
        // Looked at after lhasa_check, which is handed dir as well, so that may leave no file
        // behind either.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin", "vga.bin"})) << c.what;
    }
}

// Expanded must fall from 9000 to the new file's 8000, while the footprint and the fields before
// Expanded stay as they were.
TEST(VgaCli, VerboseLines) {
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    const std::vector<std::uint8_t> vga = read_file("/usr/share/vgabios/vgabios.banshee.bin");
    ASSERT_FALSE(vga.empty());
    write_file(dir / "vga.bin", vga);
    ProcessResult r = run_zozo({"VGA", "rom.bin", "vga.bin", "out.rom", "-v", "-s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    // The compressed size depends on the compressor, so the expected line takes it from the
    // written module header, 19 bytes in, instead of fixing a number. Nine characters hold eight
    // digits and the NUL.
    char compress[9];
    std::snprintf(compress, sizeof compress, "%08X", u32_at(read_file(dir / "out.rom"), kVgaPos + 19));
    EXPECT_EQ(r.out, "\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n"
                     "Old: FFFD4000 1 2.1 5201 07 5 000C0000 00009000 00004000 00008000\n"
                     "New: FFFD4000 1 2.1 5201 07 5 000C0000 00008000 " +
                         std::string(compress) + " 00008000\n\nDone!\n");
}

TEST(VgaCli, Failures) {
    const std::string no_signature = "\nNo 55 AA signature at the start of the file" + error_line("Invalid VGA BIOS file");
    const std::vector<std::uint8_t> readme = read_file(fs::path(ZOZO_SOURCE_DIR) / "README.md");
    struct {
        const char* what;
        std::vector<std::uint8_t> rom;
        std::vector<std::uint8_t> vga;
        std::string out;
        int code;
    } cases[] = {
        {"no VGA BIOS module of footprint 0x8000", module_image(0x7FFF), read_file("/usr/share/vgabios/vgabios.bin"),
         error_line("BIOS ROM contains no VGA BIOS"), 4},
        {"a README", module_image(), readme, no_signature, 6},
        {"the first byte of the signature alone", module_image(), {0x55}, no_signature, 6},
        {"the signature's bytes swapped", module_image(), {0xAA, 0x55, 0x40, 0x00}, no_signature, 6},
        {"a README and no VGA BIOS module: the lookup is reported", module_image(0x7FFF), readme,
         error_line("BIOS ROM contains no VGA BIOS"), 4},
        {"an empty file", module_image(), {}, "\nvga.bin is empty" + error_line("Invalid zero length file detected"), 6},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "rom.bin", c.rom);
        write_file(dir / "vga.bin", c.vga);
        ProcessResult r = run_zozo({"VGA", "rom.bin", "vga.bin", "out.rom", "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"rom.bin", "vga.bin"})) << c.what;
    }
}

// Incompressible data: the detail line gives the payload's size, the
// footprint and the difference.
TEST(VgaCli, PayloadLargerThanTheFootprint) {
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    std::vector<std::uint8_t> vga = noise(40000, 3);
    // Without the signature the run would be refused for that, also with code 6, and would not get
    // as far as the space check.
    vga[0] = 0x55;
    vga[1] = 0xAA;
    write_file(dir / "vga.bin", vga);
    ProcessResult r = run_zozo({"VGA", "rom.bin", "vga.bin", "out.rom", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 6);
    unsigned long needed = 0, available = 0, over = 0;
    // Room for the 63 characters sscanf may store and the NUL. The set [^$] also takes newlines,
    // so the whole error line behind the figures lands here.
    char tail[64] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str(),
                          "\nThe compressed payload needs %lu bytes, %lu available in the module's footprint: %lu over%63[^$]",
                          &needed, &available, &over, tail),
              4)
        << r.out;
    EXPECT_GT(needed, 40000u);  // noise grows when compressed
    EXPECT_EQ(available, 0x8000u);
    EXPECT_EQ(over, needed - available);
    EXPECT_EQ(std::string(tail), error_line("Out of ROM space"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"rom.bin", "vga.bin"}));
}

TEST(VgaCli, SampleRom) {
    const fs::path sample = fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom";
    ASSERT_TRUE(fs::exists(sample));
    TempDir dir;
    fs::copy_file(sample, dir / "sample.rom");
    const std::vector<std::uint8_t> vga = read_file("/usr/share/vgabios/vgabios.bin");
    write_file(dir / "vga.bin", vga);
    ProcessResult r = run_zozo({"VGA", "sample.rom", "vga.bin", "vga.rom", "-s"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::vector<std::uint8_t> rom = read_file(dir / "sample.rom");
    const std::vector<std::uint8_t> out = read_file(dir / "vga.rom");
    // Follows the modules' links to the one whose byte 8 is 'R'. A link is the first word of a
    // module and holds an address; the mask keeps the low bits, the offset in the file when
    // kImageSize is a power of two. In a 0x40000-byte image FFFD4000 would become 0x14000. A
    // masked link of 0 ends the walk, so pos still 0 means not found.
    std::uint32_t pos = 0;
    for (std::uint32_t p = u32_at(rom, 0x3E000 + 119) & (kImageSize - 1); p != 0;
         p = u32_at(rom, p) & (kImageSize - 1)) {
        if (rom[p + 8] == 'R') {
            pos = p;
            break;
        }
    }
    ASSERT_NE(pos, 0u);
    EXPECT_EQ(u32_at(rom, pos + 23), 0x8000u);
    // pos was found in the input image; reading the output there also requires that the module has
    // not moved.
    const std::vector<std::uint8_t> payload = module_payload(out, pos);
    EXPECT_EQ(first_difference(out, expected_replacement(rom, pos, static_cast<std::uint32_t>(vga.size()), payload)),
              "");
    EXPECT_EQ(lhasa_check(dir, payload, vga), "");
}

}  // namespace
}  // namespace zozo::test
