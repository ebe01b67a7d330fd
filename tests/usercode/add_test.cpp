#include "usercode/add.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"
#include "usercode/area.hpp"
#include "usercode/fixture.hpp"

namespace zozo::usercode {
namespace {

using test::ExitCode;
using test::Failure;

using namespace std::string_literals;
using test::ConsoleCapture;
using test::ImageFile;
using test::pattern;

// The area spans 0x800 to 0xBFF of a 0x1000 byte image, so there are foreign bytes on both sides.
// When empty it has 0x400 - 80 = 944 bytes free: 16 go to the header, 32 to the end descriptor and
// 32 are held back for the descriptor a new module needs.
constexpr std::uint32_t kArea = 0x800;
constexpr std::uint32_t kSpace = 0x400;

// A ROM image whose bytes all differ from their neighbours, with an empty area.
std::vector<std::uint8_t> rom_with_empty_area(std::size_t size = 0x1000, std::uint32_t area = kArea,
                                              std::uint32_t space = kSpace) {
    auto image = pattern(size, 1);
    test::put_usercode_area(image, area, space, {});
    return image;
}

// The positions are those of an empty area, while `available` is free to disagree with them. A
// test can so put the space check at an exact limit, such as 2047 against 2048, without building
// an area of that size.
UsercodeLayout layout_with(std::int32_t available) {
    return UsercodeLayout{kArea, kArea + 16, kArea + kSpace - 32, available};
}

std::vector<std::uint8_t> with_byte(std::vector<std::uint8_t> v, std::size_t i, std::uint8_t b) {
    v[i] = b;
    return v;
}

// An option ROM with its length byte changed and the sum kept at 0.
std::vector<std::uint8_t> with_length_byte(std::uint8_t blocks, std::uint8_t length) {
    // The last byte gives back what the length byte gains: going from 4 to 8 lowers it by 4,
    // modulo 256. The checksum therefore cannot be the reason such a file is refused.
    auto rom = test::make_option_rom(blocks);
    rom.back() = static_cast<std::uint8_t>(rom.back() + rom[2] - length);
    rom[2] = length;
    return rom;
}

// ---- prepare_usercode_entry ----------------------------------------------

struct PrepareCase {
    const char* name;
    std::vector<std::uint8_t> file;
    std::function<void(UsercodeOptions&)> set;
    std::int32_t available;
    const char* message;  // nullptr: accepted
    ExitCode code = ExitCode::Ok;
    const char* detail = "";
};

TEST(UsercodePrepare, TestsRunInOrderWithTheirMessages) {
    const auto oprom = test::make_option_rom(4);  // 2048 bytes
    const auto binary = pattern(100, 3);
    const auto type = [](std::uint8_t t) { return [t](UsercodeOptions& o) { o.exec_type = t; }; };
    const auto none = [](UsercodeOptions&) {};
    const char* const bad_oprom = "Invalid OPROM file";
    const char* const unsupported = "Usercode execution type not supported";
    const char* const no_space = "Out of usercode space";
    const char* const bad_entry = "Invalid usercode entry point";
    const char* const bad_post = "Invalid POST progress code";
    const char* const no_signature = "No 55 AA signature at the start of the file";
    const PrepareCase cases[] = {
        {"valid option ROM", oprom, none, 4000, nullptr},
        {"byte 0 not 0x55", with_byte(oprom, 0, 0x54), none, 4000, bad_oprom, ExitCode::InvalidInput, no_signature},
        {"byte 1 not 0xAA", with_byte(oprom, 1, 0xAB), none, 4000, bad_oprom, ExitCode::InvalidInput, no_signature},
        {"1536 bytes, length 3: not a multiple of 2048", test::make_option_rom(3), none, 4000, bad_oprom,
         ExitCode::InvalidInput, "The size, 1536 bytes, is not a multiple of 2048"},
        {"2048 bytes, length 8", with_length_byte(4, 8), none, 4000, bad_oprom, ExitCode::InvalidInput,
         "The size byte says 8 blocks of 512 (4096 bytes) but the file has 2048 bytes"},
        {"4096 bytes, length 4", with_length_byte(8, 4), none, 8000, bad_oprom, ExitCode::InvalidInput,
         "The size byte says 4 blocks of 512 (2048 bytes) but the file has 4096 bytes"},
        {"1536 bytes, length 4: the size byte is reported first", with_length_byte(3, 4), none, 4000, bad_oprom,
         ExitCode::InvalidInput, "The size byte says 4 blocks of 512 (2048 bytes) but the file has 1536 bytes"},
        {"sum 1", with_byte(oprom, 100, static_cast<std::uint8_t>(oprom[100] + 1)), none, 4000, bad_oprom,
         ExitCode::InvalidInput, "The 8-bit sum of its bytes is 0x01 instead of 0"},
        {"sum 0xC4", with_byte(oprom, 100, static_cast<std::uint8_t>(oprom[100] + 0xC4)), none, 4000, bad_oprom,
         ExitCode::InvalidInput, "The 8-bit sum of its bytes is 0xC4 instead of 0"},
        {"OPROM test before the space test", with_byte(oprom, 0, 0), none, 100, bad_oprom, ExitCode::InvalidInput,
         no_signature},
        {"valid option ROM without room", oprom, none, 2047, no_space, ExitCode::InvalidInput,
         "The module needs 2048 bytes, 2047 available in the usercode area: 1 over"},
        {"valid option ROM exactly fitting", oprom, none, 2048, nullptr},
        {"type 2", binary, type(2), 4000, unsupported, ExitCode::Usage, "-etyp2: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)"},
        {"type 3", binary, type(3), 4000, unsupported, ExitCode::Usage, "-etyp3: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)"},
        {"type 5", binary, type(5), 4000, unsupported, ExitCode::Usage, "-etyp5: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)"},
        {"type 255", binary, type(255), 4000, unsupported, ExitCode::Usage, "-etypFF: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)"},
        {"type test before the space test", binary, type(2), -32, unsupported, ExitCode::Usage, "-etyp2: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)"},
        {"free binary one byte too large", binary, type(1), 99, no_space, ExitCode::InvalidInput,
         "The module needs 100 bytes, 99 available in the usercode area: 1 over"},
        {"free binary exactly fitting", binary, type(1), 100, nullptr},
        {"negative available", pattern(1, 0), type(4), -32, no_space, ExitCode::InvalidInput,
         "The module needs 1 byte, -32 available in the usercode area: 33 over"},
        {"space test before entry and POST tests", binary,
         [](UsercodeOptions& o) { o.exec_type = 1, o.entry_point = 500, o.load_time = 10; }, 50, no_space,
         ExitCode::InvalidInput, "The module needs 100 bytes, 50 available in the usercode area: 50 over"},
        {"entry point at the module size", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.entry_point = 100; }, 4000, bad_entry, ExitCode::Usage,
         "-ent64: the entry point must lie inside the module of 100 bytes (0 to 63)"},
        {"entry point at the last byte", binary, [](UsercodeOptions& o) { o.exec_type = 4, o.entry_point = 99; }, 4000, nullptr},
        {"option ROM entry 0x7FF", oprom, [](UsercodeOptions& o) { o.entry_point = 0x7FF; }, 4000, nullptr},
        {"option ROM entry 0x800", oprom, [](UsercodeOptions& o) { o.entry_point = 0x800; }, 4000, bad_entry, ExitCode::Usage,
         "-ent800: the entry point must lie inside the module of 2048 bytes (0 to 7FF)"},
        {"entry test before POST test", binary,
         [](UsercodeOptions& o) { o.exec_type = 1, o.entry_point = 0xFFFFFFFF, o.exec_time = 10; }, 4000, bad_entry, ExitCode::Usage,
         "-entFFFFFFFF: the entry point must lie inside the module of 100 bytes (0 to 63)"},
        {"load time 10", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.load_time = 10; }, 4000, bad_post, ExitCode::Usage,
         "-ltimA: POST progress codes are 0 to 9"},
        {"exec time 10", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.exec_time = 0x10; }, 4000, bad_post, ExitCode::Usage,
         "-etim10: POST progress codes are 0 to 9"},
        {"load time 0xFF", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.load_time = 0xFF; }, 4000, bad_post, ExitCode::Usage,
         "-ltimFF: POST progress codes are 0 to 9"},
        {"both times 10", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.load_time = 10, o.exec_time = 10; }, 4000,
         bad_post, ExitCode::Usage, "-ltimA: POST progress codes are 0 to 9\n-etimA: POST progress codes are 0 to 9"},
        {"times 9 and 9", binary, [](UsercodeOptions& o) { o.exec_type = 1, o.load_time = 9, o.exec_time = 9; }, 4000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageFile file(c.file, "module.bin");
        ConsoleCapture out;
        UsercodeOptions options;
        c.set(options);
        const auto prepare = [&] {
            test::prepare_entry(layout_with(c.available), options, file.reader(), false,
                                   out.text_out());
        };
        if (c.message) {
            EXPECT_EQ(test::expect_failure(prepare, c.message, c.code, c.detail), "");
        } else {
            EXPECT_NO_THROW(prepare());
        }
        EXPECT_EQ(out.text(), "");
    }
}

// Zero in the options means "not given". Type 0 then gets entry point 3 and keeps load address 0;
// types 1 and 4 get load address 0x7C00 and keep entry point 0. Nonzero values pass through, as
// 0x1234 and 5 do.
struct DefaultCase {
    std::uint8_t type;
    std::uint32_t load_address, entry_point;          // given
    std::uint32_t want_load_address, want_entry_point;  // after
};

TEST(UsercodePrepare, ZeroEntryOrLoadAddressTakesTheTypesDefault) {
    const DefaultCase cases[] = {
        {0, 0, 0, 0, 3},
        {0, 0x1234, 5, 0x1234, 5},
        {1, 0, 0, 0x7C00, 0},
        {1, 0xD000, 7, 0xD000, 7},
        {4, 0, 0, 0x7C00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ImageFile file(c.type == 0 ? test::make_option_rom(4) : pattern(100, 0), "module.bin");
        ConsoleCapture out;
        UsercodeOptions options;
        options.exec_type = c.type;
        options.load_address = c.load_address;
        options.entry_point = c.entry_point;
        const auto entry =
            test::prepare_entry(layout_with(4000), options, file.reader(), false, out.text_out());
        EXPECT_EQ(options.load_address, c.want_load_address);
        EXPECT_EQ(options.entry_point, c.want_entry_point);
        EXPECT_EQ(entry.load_addr, c.want_load_address);
        EXPECT_EQ(entry.entry, c.want_entry_point);
    }
}

TEST(UsercodePrepare, DescriptorFieldsChecksumAndVerboseLines) {
    ImageFile file(pattern(100, 0), "module.bin");
    ConsoleCapture out;
    UsercodeOptions options;
    options.usercode_id = {'T', 'E', 'S', 'T'};
    options.revision = 0x12;
    options.exec_type = 1;
    options.load_time = 3;
    options.exec_time = 7;
    options.load_address = 0x9000;
    options.entry_point = 0x10;
    const UsercodeLayout layout{kArea, kArea + 0x123, kArea + kSpace - 64, 4000};
    const UsercodeEntry e = test::prepare_entry(layout, options, file.reader(), true, out.text_out());

    std::uint8_t bytes[32];
    e.encode(bytes);
    EXPECT_EQ(byte_sum(bytes, sizeof bytes), 0);
    test::RawDescriptor want;
    want.id = {'T', 'E', 'S', 'T'};
    want.offset = 0x123, want.size = 100, want.mrev = 0x12, want.ld = 3, want.ex = 7, want.et = 1;
    want.load_address = 0x9000, want.entry = 0x10;
    const auto want_bytes = test::encode_descriptor(want);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 32), std::vector<std::uint8_t>(want_bytes.begin(), want_bytes.end()));

    char chk[3];
    std::snprintf(chk, sizeof chk, "%02X", want_bytes[1]);
    EXPECT_EQ(out.text(), "\nid:TEST rev:12 typ:1 siz:64 ent:10 lad:9000 ltim:3 etim7\n"
                          "\nSRev Chk Res2 Res3\nModId Offset   Size     MRev LD EX ET LoadAddr Entry    Res1C\n"
                          "00   "s + chk + "  00   00\nTEST  00000123 00000064 12   03 07 01 00009000 00000010 00000000\n");
}

TEST(UsercodePrepare, VerboseLineShowsTheDefaultsFilledIn) {
    ImageFile file(test::make_option_rom(4), "module.bin");
    ConsoleCapture out;
    UsercodeOptions options;
    test::prepare_entry(layout_with(4000), options, file.reader(), true, out.text_out());
    EXPECT_EQ(out.text().rfind("\nid:     rev:00 typ:0 siz:800 ent:3 lad:0 ltim:5 etim0\n", 0), 0u);
}

// ---- write_usercode_rom ----------------------------------------------------

// Scans `rom`, prepares and writes; returns the output image.
std::vector<std::uint8_t> add_module(const std::vector<std::uint8_t>& rom, const std::vector<std::uint8_t>& module,
                                     UsercodeOptions options) {
    ImageFile rom_file(rom);
    ImageFile module_file(module, "module.bin");
    ConsoleCapture out;
    const UsercodeLayout layout =
        test::scan_listing(rom_file.reader(), false, false, out.text_out());
    const UsercodeEntry entry =
        test::prepare_entry(layout, options, module_file.reader(), false, out.text_out());
    VectorSink output;
    write_usercode_rom(layout, entry, rom_file.reader(), module_file.reader(), output);
    EXPECT_EQ(out.text(), "");
    return output.bytes;
}

std::string listing(const std::vector<std::uint8_t>& image) {
    ImageFile file(image);
    ConsoleCapture out;
    test::scan_listing(file.reader(), true, false, out.text_out());
    return out.text();
}

// Reads exactly four characters of `id`, so it must not be shorter. Load address and entry point
// are left to prepare_entry.
UsercodeOptions free_binary(const char* id) {
    UsercodeOptions o;
    o.exec_type = 1;
    o.usercode_id = {static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]),
                     static_cast<std::uint8_t>(id[2]), static_cast<std::uint8_t>(id[3])};
    return o;
}

// Adding touches three places: the module goes to 0x810, the end descriptor moves from 0xBE0 to
// 0xBC0, and the new descriptor takes 0xBE0. The rest of the image must come out as it was.
TEST(UsercodeWrite, FreeBinaryIntoAnEmptyAreaExactBytes) {
    const auto rom = rom_with_empty_area();
    const auto module = pattern(100, 0x40);
    const auto output = add_module(rom, module, free_binary("FREE"));

    auto want = rom;
    std::copy(module.begin(), module.end(), want.begin() + kArea + 16);
    // The end descriptor 32 bytes down, the new descriptor in its place.
    std::copy(rom.begin() + kArea + kSpace - 32, rom.begin() + kArea + kSpace, want.begin() + kArea + kSpace - 64);
    // Offset 16 is the first byte behind the header. Load time 5 and load address 0x7C00 are
    // defaults that free_binary did not set.
    test::RawDescriptor d;
    d.id = {'F', 'R', 'E', 'E'};
    d.offset = 16, d.size = 100, d.ld = 5, d.et = 1, d.load_address = 0x7C00;
    test::put_descriptor(want, kArea + kSpace - 32, d);
    test::expect_same_bytes(output, want);

    // The 212 bytes gone are 16 for the header, 100 for the module and three times 32: its
    // descriptor, the end descriptor and the one held back for the next module. That leaves 812.
    EXPECT_EQ(listing(output), "\n id  rev   size   ltim loadaddr etim etyp   entry\n"
                               "FREE 00  00000064  05  00007C00  00   01  00000000\n"
                               "EOF\0 00  00000000  00  00000000  00   00  00000000\n"s
                               "\nAvailable usercode space: " + std::to_string(kSpace - 212) + " bytes\n");
}

// The second add has to continue from what the first one wrote: module data at offset 16 + 300 =
// 316, its descriptor at 0x3FC0 and the end descriptor down at 0x3FA0.
TEST(UsercodeWrite, SuccessiveAddsMatchAnAreaBuiltWithThoseModules) {
    const test::UsercodeModulePlan a{{'M', 'O', 'D', 'A'}, pattern(300, 0x10)};
    test::UsercodeModulePlan b{{'M', 'O', 'D', 'B'}, test::make_option_rom(4, 0x33)};
    b.exec_type = 0, b.load_address = 0, b.entry_point = 3, b.revision = 2, b.load_time = 1, b.exec_time = 9;
    const std::uint32_t area = 0x3000, space = 0x1000;

    const auto rom = rom_with_empty_area(0x8000, area, space);
    auto first = add_module(rom, a.data, free_binary("MODA"));
    UsercodeOptions ob;
    ob.usercode_id = b.id;
    ob.revision = 2, ob.load_time = 1, ob.exec_time = 9;
    const auto second = add_module(first, b.data, ob);

    auto want = rom;
    // Built in one go over the same ROM, so any trace left by the first add, such as its old end
    // descriptor, shows up as a difference.
    test::put_usercode_area(want, area, space, {a, b});
    test::expect_same_bytes(second, want);
}

// 944 bytes fill the area to the last byte: 16 + 944 + 2 * 32 = 1024. The next scan still sets
// aside 32 bytes for one more descriptor, so it reports -32, and even a 1 byte module is refused.
TEST(UsercodeWrite, ModuleExactlyAsLargeAsTheSpaceLeft) {
    const auto rom = rom_with_empty_area();
    const auto output = add_module(rom, pattern(kSpace - 80, 9), free_binary("FULL"));
    ASSERT_EQ(output.size(), rom.size());
    const std::string text = listing(output);
    EXPECT_NE(text.find("\nAvailable usercode space: -32 bytes\n"), std::string::npos);
    test::expect_failure([&] { add_module(output, pattern(1, 0), free_binary("MORE")); }, "Out of usercode space",
                         ExitCode::InvalidInput);
}

TEST(UsercodeWrite, ShortModuleFileIsItsFileError) {
    const auto rom = rom_with_empty_area();
    ImageFile rom_file(rom);
    ImageFile module_file(pattern(50, 0), "module.bin", 60);
    VectorSink output;
    UsercodeEntry entry;
    const UsercodeLayout layout{kArea, kArea + 16, kArea + kSpace - 32, kSpace - 80};
    const std::string named = test::expect_failure(
        [&] { write_usercode_rom(layout, entry, rom_file.reader(), module_file.reader(), output); },
        "File I/O error", ExitCode::FileIo);
    EXPECT_EQ(named, "module.bin");
}

// The space test cannot fail for an area read from an image below 2 GiB;
// layouts of wrapped positions are refused before a byte is written.
TEST(UsercodeWrite, LayoutThatDoesNotFitWritesNothing) {
    const auto rom = rom_with_empty_area();
    const struct {
        UsercodeLayout layout;
        const char* detail;
    } cases[] = {
        {{kArea, kArea + 16, kArea + 100, 4000}, "The module needs 100 bytes, 52 available in the usercode area: 48 over"},
        {{kArea, kArea + 16, 0xFF0, 4000},
         "The new descriptor needs 32 bytes at offset 0xFF0, 16 available up to the end of the ROM: 16 over"},
        {{kArea, kArea + 16, 0x1010, 4000},
         "The new descriptor needs 32 bytes at offset 0x1010, -16 available up to the end of the ROM: 48 over"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        ImageFile rom_file(rom);
        ImageFile module_file(pattern(100, 0), "module.bin");
        VectorSink output;
        UsercodeEntry entry;
        test::expect_failure([&] { write_usercode_rom(c.layout, entry, rom_file.reader(), module_file.reader(), output); },
                             "Out of usercode space", ExitCode::InvalidInput, c.detail);
        EXPECT_TRUE(output.bytes.empty());
    }
}

// ---- Real option ROMs --------------------------------------------------------

// Distributed option ROMs added as type 0 modules: the valid ones land in the
// area, the others are refused with the test they fail.
TEST(UsercodeRealRoms, DebianOptionRoms) {
    // The sizes refused as no multiple are 18.75, 19.5 and 36.75 times 2048. The last file fails
    // on its size byte, since 147 * 512 = 75264.
    const struct {
        const char* path;
        const char* refusal;  // nullptr: accepted
    } cases[] = {
        {"/usr/share/vgabios/vgabios.banshee.bin", nullptr},
        {"/usr/lib/ipxe/qemu/pxe-virtio.rom", nullptr},
        {"/usr/share/seabios/vgabios-bochs-display.bin", nullptr},
        {"/usr/share/vgabios/vgabios.bin", "The size, 38400 bytes, is not a multiple of 2048"},
        {"/usr/share/seabios/vgabios-stdvga.bin", "The size, 39936 bytes, is not a multiple of 2048"},
        {"/usr/lib/ipxe/qemu/pxe-e1000.rom", "The size, 75264 bytes, is not a multiple of 2048"},
        // A legacy image of 147 blocks followed by an EFI image.
        {"/usr/lib/ipxe/qemu/efi-e1000.rom",
         "The size byte says 147 blocks of 512 (75264 bytes) but the file has 249856 bytes"},
    };
    for (const auto& c : cases) ZOZO_REQUIRE_FILE(c.path);
    // The area reaches the end of the image and has 0x30000 - 80 = 196528 bytes free. The largest
    // file, with 249856 bytes, would not fit, yet its size byte is what gets reported because the
    // space check comes later.
    const std::uint32_t area = 0x10000, space = 0x30000;
    const auto rom = rom_with_empty_area(0x40000, area, space);
    UsercodeOptions options;
    options.usercode_id = {'R', 'E', 'A', 'L'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto module = test::read_file(c.path);
        if (c.refusal) {
            test::expect_failure([&] { add_module(rom, module, options); }, "Invalid OPROM file",
                                 ExitCode::InvalidInput, c.refusal);
            continue;
        }
        // Each ROM goes into the empty area and not into the previous output, so a single plan
        // describes the whole expected area.
        const auto output = add_module(rom, module, options);
        test::UsercodeModulePlan plan{{'R', 'E', 'A', 'L'}, module};
        plan.exec_type = 0, plan.load_address = 0, plan.entry_point = 3;
        auto want = rom;
        test::put_usercode_area(want, area, space, {plan});
        test::expect_same_bytes(output, want);
    }
    // One changed byte of a real option ROM breaks its checksum.
    auto broken = test::read_file("/usr/share/vgabios/vgabios.banshee.bin");
    // The unchanged ROM was accepted above, so its bytes sum to 0. Adding 0x3C to one of them
    // makes the sum 0x3C, even if that byte wraps.
    broken[0x100] = static_cast<std::uint8_t>(broken[0x100] + 0x3C);
    test::expect_failure([&] { add_module(rom, broken, options); }, "Invalid OPROM file", ExitCode::InvalidInput,
                         "The 8-bit sum of its bytes is 0x3C instead of 0");
}

}  // namespace
}  // namespace zozo::usercode
