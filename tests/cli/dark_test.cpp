// DARK runs of the built tool on generated images and on the sample ROM.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

// 256 KiB. The size must stay a power of two, because SampleRom turns addresses into file offsets
// by masking with kSize - 1.
constexpr std::uint32_t kSize = 0x40000;
// Holds for the generated images and for the sample ROM alike; SampleRom starts its walk from
// here.
constexpr std::uint32_t kControl = 0x3E000;
// Size of the blank logo once unpacked. In hex it is 0x25812, the Expanded value expected in the
// new header.
constexpr std::uint32_t kBlankLogoSize = 153618;

// The built-in blank logo payload, as the tool must write it.
std::vector<std::uint8_t> blank_logo_payload() {
    // The table covers the first 34 of 111 bytes. Bytes 34 to 107 and byte 110 stay zero; 108 and
    // 109 are set below.
    const std::uint8_t head[] = {0x12, 0x58, 0x02, 0x00, 0x02, 0x68, 0x40, 0x68, 0x82, 0xD3, 0xFE, 0xF3,
                                 0xF8, 0xCC, 0x2C, 0x68, 0x38, 0xCA, 0x83, 0x68, 0x96, 0x81, 0x69, 0xD1,
                                 0xC0, 0x1C, 0xDD, 0xE6, 0x25, 0x6A, 0x67, 0xB5, 0xEB, 0x40};
    std::vector<std::uint8_t> p(111, 0x00);
    for (std::size_t i = 0; i < sizeof head; ++i) p[i] = head[i];
    p[108] = 0x0F;
    p[109] = 0x80;
    return p;
}

// A 256 KiB image whose bytes all differ from their neighbours (so every
// misplaced byte shows), with a chain of an "R" and an "L" module; the logo
// module's header is at `logo_pos` with footprint `footprint`, its old
// payload area holds pattern bytes.
std::vector<std::uint8_t> image_with_logo(std::uint32_t logo_pos, std::uint32_t footprint,
                                          std::uint8_t method = 5) {
    std::vector<std::uint8_t> image(kSize);
    // Neighbours differ by 13, and as 13 is odd the pattern repeats only after 256 bytes: it
    // starts 5, 18, 31.
    for (std::size_t i = 0; i < kSize; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    for (std::size_t i = kSize - 8; i < kSize; ++i) image[i] = 0xFF;
    // This module stands before the logo in the chain, so the tool has to follow a link to reach
    // the logo. With its 27-byte header and footprint it ends before 0xA01B, clear of the logo
    // positions used here.
    ModulePlan vga;
    vga.offset = 0x2000;
    vga.id = 0x5200;
    vga.footprint = 0x8000;
    vga.expanded = 0x8000;
    vga.compressed = 0x5000;
    ModulePlan logo;
    logo.offset = logo_pos;
    logo.id = 0x4C00;
    // These header values reappear as text in the listing VerboseListsOldAndNewHeader expects, so
    // the two must change together.
    logo.b = 2;
    logo.ver = {'6', '0'};
    logo.sz = 9;
    logo.method = method;
    logo.dest = 0x12345678;
    logo.expanded = 0x4B12;
    logo.compressed = 0x05FE;
    logo.footprint = footprint;
    // The last argument is the link to the next module; the 0 given for the logo ends the chain.
    put_module(image, vga, top_address(kSize, logo_pos));
    put_module(image, logo, 0);
    put_control_block(image, kControl, top_address(kSize, vga.offset));
    return image;
}

// Two limits apply: the payload must fit the footprint, and the 27-byte header plus the footprint
// must end within the ROM. The rows sit on each limit and one byte past it.
TEST(DarkCli, OutputBytesAndFootprintLimits) {
    // At kSize - 27 - 111, which is 0x3FF76, 138 bytes are left, so footprint 111 just fits and
    // 112 is 1 over. With footprint 0xFFFFFFFF the sum is 4294967322; in 32 bits it would wrap to
    // 26 and seem to fit, so the message proves a wider sum.
    struct {
        const char* what;
        std::uint32_t pos;
        std::uint32_t footprint;
        const char* refusal;  // the detail line of "Out of ROM space"; nullptr: it fits
    } cases[] = {
        {"footprint 0x400: payload and fill", 0x10000, 0x400, nullptr},
        {"footprint of exactly 111 bytes: no fill", 0x10000, 111, nullptr},
        {"module ending at the last byte of the ROM", kSize - 27 - 111, 111, nullptr},
        {"footprint of 110 bytes", 0x10000, 110,
         "The compressed payload needs 111 bytes, 110 available in the module's footprint: 1 over"},
        {"27 + FootPr one byte past the end", kSize - 27 - 111, 112,
         "The module needs 139 bytes (27 + footprint 112) from offset 0x3FF76, 138 available up to the end of the "
         "ROM: 1 over"},
        {"footprint 0xFFFFFFFF", 0x10000, 0xFFFFFFFF,
         "The module needs 4294967322 bytes (27 + footprint 4294967295) from offset 0x10000, 196608 available up to "
         "the end of the ROM: 4294770714 over"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<std::uint8_t> rom = image_with_logo(c.pos, c.footprint);
        write_file(dir / "rom.bin", rom);
        ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-n"}, dir.path());
        EXPECT_EQ(r.err, "") << c.what;
        if (!c.refusal) {
            EXPECT_EQ(r.exit_code, 0) << c.what << "\n" << r.out;
            EXPECT_EQ(r.out, "\nDone!\n") << c.what;
            ASSERT_TRUE(fs::exists(dir / "out.rom")) << c.what;
            const std::vector<std::uint8_t> out = read_file(dir / "out.rom");
            // Compares the whole image, so a byte changed outside the module fails as well.
            EXPECT_EQ(first_difference(out, expected_replacement(rom, c.pos, kBlankLogoSize, blank_logo_payload())), "")
                << c.what;
            // The fields the replacement sets, read back from the output.
            EXPECT_EQ(out[c.pos + 10], 5) << c.what;
            EXPECT_EQ(u32_at(out, c.pos + 15), 0x00025812u) << c.what;
            EXPECT_EQ(u32_at(out, c.pos + 19), 0x0000006Fu) << c.what;
            // The footprint keeps its old value although the payload is smaller. For 0x400 that
            // leaves 1024 - 111 = 913 bytes of fill.
            EXPECT_EQ(u32_at(out, c.pos + 23), c.footprint) << c.what;
            // The exact listing also proves that no work file was left behind.
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"})) << c.what;
        } else {
            EXPECT_EQ(r.exit_code, 6) << c.what;
            std::string want = "\n";
            // The refusal goes to standard output, detail line first; standard error stays empty.
            want.append(c.refusal).append(error_line("Out of ROM space"));
            EXPECT_EQ(r.out, want) << c.what;
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"rom.bin"})) << c.what;
        }
    }
}

// What a BMP file starts with, and nothing that looks like a control block.
std::vector<std::uint8_t> bmp_bytes() {
    std::vector<std::uint8_t> bmp(0x1000, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    return bmp;
}

TEST(DarkCli, FailuresLeaveNoOutputAndNoWorkFile) {
    auto looping = [] {
        std::vector<std::uint8_t> im = image_with_logo(0x10000, 0x400);
        put_control_block(im, kControl, top_address(kSize, 0x2000));
        ModulePlan vga;
        vga.offset = 0x2000;
        vga.id = 0x5200;
        put_module(im, vga, top_address(kSize, 0x2000));
        return im;
    };
    auto b_at_end = [] {
        std::vector<std::uint8_t> im(kSize, 0xFF);
        im[kSize - 3] = 'B';
        return im;
    };
    // Stored, Expanded 0x4B12, but only 0x100 bytes behind the header.
    auto stored_cut_short = [] { return image_with_logo(kSize - 27 - 0x100, 0x100, 0); };
    struct {
        const char* what;
        std::vector<std::uint8_t> rom;
        std::string out;
        int code;
    } cases[] = {
        {"no control block", std::vector<std::uint8_t>(kSize, 0xFF),
         "\nNo system control block: rom.bin is not a BIOS image this tool can change" +
             error_line("BIOS ROM contains no logo"),
         4},
        {"a picture as the ROM file", bmp_bytes(),
         "\nrom.bin is a BMP picture: the ROM file comes first (DARK <system BIOS ROM file> <output file>)" +
             error_line("BIOS ROM contains no logo"),
         4},
        {"looping chain", looping(), error_line("BIOS ROM contains no logo"), 4},
        {"method 7", image_with_logo(0x10000, 0x400, 7), error_line("Decompression error"), 7},
        {"B among the last five bytes", b_at_end(),
         "\nrom.bin\nthe control block at 0x3FFFD runs past the end of the file" + error_line("File I/O error"), 2},
        {"stored payload cut short", stored_cut_short(),
         "\nrom.bin\nthe stored payload of the module at 0x3FEE5 runs past the end of the file" +
             error_line("File I/O error"),
         2},
        {"payload larger than the footprint", image_with_logo(0x10000, 100),
         "\nThe compressed payload needs 111 bytes, 100 available in the module's footprint: 11 over" +
             error_line("Out of ROM space"),
         6},
    };
    for (const auto& c : cases) {
        for (bool earlier_output : {false, true}) {
            TempDir dir;
            write_file(dir / "rom.bin", c.rom);
            if (earlier_output) write_file(dir / "out.rom", std::string("earlier image"));
            ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-s"}, dir.path());
            EXPECT_EQ(r.exit_code, c.code) << c.what;
            EXPECT_EQ(r.out, c.out) << c.what;
            EXPECT_EQ(r.err, "") << c.what;
            if (earlier_output) {
                EXPECT_EQ(read_file(dir / "out.rom").size(), 13u) << c.what;
                EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"})) << c.what;
            } else {
                EXPECT_EQ(dir.entries(), (std::vector<std::string>{"rom.bin"})) << c.what;
            }
        }
    }
}

TEST(DarkCli, VerboseListsOldAndNewHeader) {
    TempDir dir;
    write_file(dir / "rom.bin", image_with_logo(0x10000, 0x400));
    const std::string listing =
        "\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n"
        "Old: 00000000 2 6.0 4C00 09 5 12345678 00004B12 000005FE 00000400\n"
        "New: 00000000 2 6.0 4C00 09 5 12345678 00025812 0000006F 00000400\n";
    ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-v", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, listing + "\nDone!\n");
    r = run_zozo({"DARK", "rom.bin", "out.rom", "-v", "-s"}, dir.path());
    // -v outweighs -s: the listing and the closing line both appear. With -s alone nothing is
    // printed.
    EXPECT_EQ(r.out, listing + "\nDone!\n");
    r = run_zozo({"DARK", "rom.bin", "out.rom", "-s"}, dir.path());
    EXPECT_EQ(r.out, "");

    // A stored module: the new line shows the method changed to 5.
    write_file(dir / "rom.bin", image_with_logo(0x10000, 0x6000, 0));
    r = run_zozo({"DARK", "rom.bin", "out.rom", "-v", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // The footprint of 0x6000 (24576) bytes has room for the 0x4B12 (19218) stored bytes, which
    // 0x400 would not.
    EXPECT_NE(r.out.find("Old: 00000000 2 6.0 4C00 09 0 12345678 00004B12 000005FE 00006000\n"
                         "New: 00000000 2 6.0 4C00 09 5 12345678 00025812 0000006F 00006000\n"),
              std::string::npos)
        << r.out;
}

TEST(DarkCli, SampleRom) {
    const fs::path sample = fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom";
    ASSERT_TRUE(fs::exists(sample));
    TempDir dir;
    fs::copy_file(sample, dir / "sample.rom");
    const std::vector<std::uint8_t> rom = read_file(dir / "sample.rom");
    ProcessResult r = run_zozo({"DARK", "sample.rom", "dark.rom", "-v", "-n"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::size_t old_line = r.out.find("\nOld: ");
    ASSERT_NE(old_line, std::string::npos) << r.out;
    // The logo module is where the control block's chain leads: find it from the image.
    std::uint32_t pos = 0;
    // Links are addresses, and the mask keeps the offset within the ROM: 0xFFFD0000 becomes
    // 0x10000. The first link lies 119 bytes into the control block, and a link of 0 ends the
    // walk.
    for (std::uint32_t p = u32_at(rom, 0x3E000 + 119) & (kSize - 1); p != 0; p = u32_at(rom, p) & (kSize - 1)) {
        // 'L' is 0x4C, the upper half of the logo ID 0x4C00.
        if (rom[p + 8] == 'L') {
            pos = p;
            break;
        }
    }
    // Still 0 when the chain held no logo; going on would compare against a replacement at the
    // wrong place.
    ASSERT_NE(pos, 0u);
    EXPECT_EQ(first_difference(read_file(dir / "dark.rom"),
                               expected_replacement(rom, pos, kBlankLogoSize, blank_logo_payload())),
              "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dark.rom", "sample.rom"}));
}

}  // namespace
}  // namespace zozo::test
