#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ops/text.hpp"
#include "rom/headers.hpp"
#include "rom_fixture.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

using rom::ModuleKind;

// With 256 KiB the address mask is 0x3FFFF, and 0x3E000 leaves far more than the 128 bytes a
// control block must have behind its start.
constexpr std::uint32_t kSize = 0x40000;
constexpr std::uint32_t kControl = 0x3E000;

// The high byte of the id is the type that a lookup compares with its ModuleKind: 0x4C is 'L'. The
// method stays at the plan's default, which the header test below shows to be 5.
ModulePlan logo_at(std::uint32_t offset) {
    ModulePlan m;
    m.offset = offset;
    m.id = 0x4C01;
    m.footprint = 0x1000;
    return m;
}

// Type 0x52 is 'R'. The default footprint of 0x8000 is the one a VGA lookup accepts, so a case
// that wants the search to walk past the module gives another value.
ModulePlan vga_at(std::uint32_t offset, std::uint32_t footprint = 0x8000) {
    ModulePlan m;
    m.offset = offset;
    m.id = 0x5200;
    m.footprint = footprint;
    return m;
}

// Leaves the pointers at the plan's defaults. A case that needs special ones sets first_module or
// a module's link on the returned plan before make_rom turns it into bytes.
RomPlan chain(std::vector<ModulePlan> modules, std::uint32_t size = kSize, std::uint32_t control = kControl) {
    RomPlan plan;
    plan.size = size;
    plan.control_block = control;
    plan.modules = std::move(modules);
    return plan;
}

// Leaves out the terminating zero, so the byte behind the text keeps its value. Nothing checks
// bounds: pos plus the length must stay within the image.
void put_text(std::vector<std::uint8_t>& image, std::uint32_t pos, const char* text) {
    std::memcpy(image.data() + pos, text, std::strlen(text));
}

// With pos set the lookup must succeed at that offset; without it, it must fail with message and
// code. The image is a function, so it is built when its case runs and patches stay within one
// case.
struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> image;
    ModuleKind kind;
    std::optional<std::uint32_t> pos;  // expected module, or:
    const char* message = "";
    int code = 0;
};

const char* no_logo = "BIOS ROM contains no logo";
const char* no_vga = "BIOS ROM contains no VGA BIOS";
const char* io = "File I/O error";

std::vector<Case> search_cases() {
    return {
        {"R then L: DARK takes the logo", [] { return make_rom(chain({vga_at(0x8000), logo_at(0x20000)})); },
         ModuleKind::Logo, 0x20000u},
        {"R then L: VGA takes the VGA BIOS", [] { return make_rom(chain({vga_at(0x8000), logo_at(0x20000)})); },
         ModuleKind::Vga, 0x8000u},
        {"signature right after another B",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}));
             // The bytes now read BBDORIZ. The five behind the first B are BDORI, no match, so the
             // search has to go on at the very next byte, not behind the five it compared.
             im[kControl - 1] = 'B';
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"signature right after a B whose five bytes hold a B",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}));
             // Gives BDORIBDORIZ: the comparison for the first B ends on the B that starts the
             // real signature, which must still be tried as a start.
             put_text(im, kControl - 5, "BDORI");
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"signature right after a Z that ends no signature",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}));
             // A mismatch in the fifth character, with the real signature starting directly behind
             // the six bytes.
             put_text(im, kControl - 6, "BDORXZ");
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"signature at offset 0", [] { return make_rom(chain({logo_at(0x1000)}, kSize, 0)); }, ModuleKind::Logo,
         0x1000u},
        {"block exactly 128 bytes before the end", [] { return make_rom(chain({logo_at(0x1000)}, kSize, kSize - 128)); },
         ModuleKind::Logo, 0x1000u},
        {"zero pointer skipped, next block right behind it",
         [] {
             // The skipped block covers 0x3D000 to 0x3D07F, so the valid one starts at the first
             // byte behind it. Skipping one byte more would miss it.
             auto im = make_rom(chain({logo_at(0x1000)}, kSize, 0x3D080));
             put_control_block(im, 0x3D000, 0);
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"pointer that masks to zero counts as zero",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}));
             // 0xFFFC0000 & 0x3FFFF is 0, so the zero test has to come after masking. The search
             // then goes on to the block at 0x3E000.
             put_control_block(im, 0x2000, 0xFFFC0000);
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"signature inside a zero-pointer block is not looked at",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}, kSize, 0x3D200));
             ModulePlan bad = logo_at(0x5000);
             // Method 7 makes a wrong turn visible: following the hidden signature to 0x5000 would
             // end in a decompression error instead of the module at 0x1000.
             bad.method = 7;
             put_module(im, bad, 0);
             put_control_block(im, 0x3D000, 0);
             put_text(im, 0x3D008, "BDORIZ");
             const std::uint32_t p = top_address(kSize, 0x5000);
             // Stores the pointer little-endian, 119 bytes behind the hidden signature, so that
             // this block would be usable if the search looked at it.
             for (int i = 0; i < 4; ++i) im[0x3D008 + 119 + i] = static_cast<std::uint8_t>(p >> (8 * i));
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"no signature: DARK", [] { return std::vector<std::uint8_t>(kSize, 0xFF); }, ModuleKind::Logo, {}, no_logo, 4},
        {"no signature: VGA", [] { return std::vector<std::uint8_t>(kSize, 0xFF); }, ModuleKind::Vga, {}, no_vga, 4},
        {"only a zero-pointer block", [] { return make_rom(chain({})); }, ModuleKind::Logo, {}, no_logo, 4},
        {"empty file", [] { return std::vector<std::uint8_t>(); }, ModuleKind::Logo, {}, no_logo, 4},
        {"B six bytes before the end", [] {
             std::vector<std::uint8_t> im(kSize, 0xFF);
             // Exactly five bytes follow this B, enough for the comparison. It fails as an
             // ordinary mismatch, and the result is "no logo", not a file error.
             im[kSize - 6] = 'B';
             return im;
         },
         ModuleKind::Logo, {}, no_logo, 4},
        {"B..DORIZ with 127 bytes left",
         [] {
             std::vector<std::uint8_t> im(kSize, 0xFF);
             // The signature matches, but the 128-byte block is one byte short, so reading it
             // fails.
             put_text(im, kSize - 127, "BDORIZ");
             return im;
         },
         ModuleKind::Logo, {}, io, 2},
        {"B followed by a non-signature across a 64 KiB block boundary",
         [] {
             auto im = make_rom(chain({logo_at(0x1000)}));
             // Three of the six characters lie before 0x20000 and three behind it.
             put_text(im, 0x1FFFD, "BDORIX");
             return im;
         },
         ModuleKind::Logo, 0x1000u},
        {"signature across a 64 KiB block boundary",
         [] { return make_rom(chain({logo_at(0x1000)}, kSize, 0x1FFFE)); }, ModuleKind::Logo, 0x1000u},
    };
}

std::vector<Case> chain_cases() {
    return {
        {"size not a power of two: pointers are ANDed with the mask",
         [] {
             // 192 KiB: mask 0x2FFFF. 0xFFFE1000 is offset 0x11000 counted from
             // the top, but the mask makes it 0x21000; 0xFFFF4000 becomes 0x24000.
             RomPlan s = chain({vga_at(0x21000, 0x100), logo_at(0x24000)}, 0x30000, 0x2F000);
             // The footprint of 0x100 keeps the first module clear of the logo at 0x24000; the
             // default would reach to 0x2901B.
             s.first_module = 0xFFFE1000;
             s.modules[0].link = 0xFFFF4000;
             return make_rom(s);
         },
         ModuleKind::Logo, 0x24000u},
        {"file under 64 KiB: pointer used unchanged",
         [] {
             RomPlan s = chain({logo_at(0x1000)}, 0x8000, 0x7000);
             s.first_module = 0x1000;
             return make_rom(s);
         },
         ModuleKind::Logo, 0x1000u},
        {"file under 64 KiB: a top address lies past the end",
         [] { return make_rom(chain({logo_at(0x1000)}, 0x8000, 0x7000)); }, ModuleKind::Logo, {}, io, 2},
        {"VGA passes over footprints other than 0x8000",
         [] {
             // 0x7FFF is one below the accepted value, and 0x18000 has the same low 16 bits as
             // 0x8000, so a comparison cut to 16 bits would stop too early.
             return make_rom(chain({vga_at(0x1000, 0x7FFF), vga_at(0x10000, 0x18000), vga_at(0x30000, 0x8000)}));
         },
         ModuleKind::Vga, 0x30000u},
        {"VGA without a 0x8000 footprint",
         [] { return make_rom(chain({vga_at(0x1000, 0x7FFF), vga_at(0x10000, 0x18000), logo_at(0x30000)})); },
         ModuleKind::Vga, {}, no_vga, 4},
        {"DARK with VGA modules only", [] { return make_rom(chain({vga_at(0x1000), vga_at(0x10000)})); },
         ModuleKind::Logo, {}, no_logo, 4},
        {"stored payload present",
         [] {
             ModulePlan m = logo_at(0x1000);
             m.method = 0;
             m.expanded = 0x800;
             return make_rom(chain({m}));
         },
         ModuleKind::Logo, 0x1000u},
        {"stored payload cut short by the end",
         [] {
             // Behind the 27 header bytes 0x7FF bytes remain, one fewer than Expanded asks for.
             ModulePlan m = logo_at(kSize - 27 - 0x7FF);
             m.method = 0;
             m.expanded = 0x800;
             return make_rom(chain({m}, kSize, 0x1000));
         },
         ModuleKind::Logo, {}, io, 2},
        {"stored payload over 65,512 bytes: only 65,512 are read",
         [] {
             // The module runs from 0x2FFFD to the end and so covers 0x3E000, which is why the
             // control block is moved to 0x1000. Expanded claims 131,072 bytes, but the 65,512
             // present are enough.
             ModulePlan m = logo_at(kSize - 27 - 65512);
             m.method = 0;
             m.expanded = 0x20000;
             return make_rom(chain({m}, kSize, 0x1000));
         },
         ModuleKind::Logo, kSize - 27 - 65512},
        {"stored payload over 65,512 bytes with 65,511 left",
         [] {
             ModulePlan m = logo_at(kSize - 27 - 65511);
             m.method = 0;
             m.expanded = 0x20000;
             return make_rom(chain({m}, kSize, 0x1000));
         },
         ModuleKind::Logo, {}, io, 2},
        {"method 7 stops the walk",
         [] {
             // A good logo follows at 0x20000, so the error shows that the walk does not pass over
             // a matching module it cannot expand.
             ModulePlan m = logo_at(0x1000);
             m.method = 7;
             return make_rom(chain({m, logo_at(0x20000)}));
         },
         ModuleKind::Logo, {}, "Decompression error", 7},
        {"method 7 on a module of another type is not looked at",
         [] {
             ModulePlan m = vga_at(0x1000);
             m.method = 7;
             return make_rom(chain({m, logo_at(0x20000)}));
         },
         ModuleKind::Logo, 0x20000u},
        {"looping chain",
         [] {
             RomPlan s = chain({vga_at(0x1000, 0x100), vga_at(0x20000, 0x100)});
             // Closes the circle back to the first module. Neither footprint is 0x8000, so nothing
             // is accepted, and the walk must notice the repeat and report "not found".
             s.modules[1].link = top_address(kSize, 0x1000);
             return make_rom(s);
         },
         ModuleKind::Vga, {}, no_vga, 4},
        {"module linking to itself",
         [] {
             RomPlan s = chain({vga_at(0x1000)});
             s.modules[0].link = top_address(kSize, 0x1000);
             return make_rom(s);
         },
         ModuleKind::Logo, {}, no_logo, 4},
        {"header past the end",
         [] {
             RomPlan s = chain({vga_at(0x1000)});
             // Leaves 26 bytes for a header of 27.
             s.modules[0].link = top_address(kSize, kSize - 26);
             return make_rom(s);
         },
         ModuleKind::Logo, {}, io, 2},
    };
}

// ASSERT_TRUE leaves this function on failure, so the remaining cases of that table do not run;
// the EXPECT checks let the loop go on. It also keeps r.found from being read while empty.
void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        LookupOutcome r = lookup(c.image(), c.kind);
        if (c.pos) {
            ASSERT_TRUE(r.found.has_value()) << c.what << ": " << r.message;
            EXPECT_EQ(r.found->module_pos, *c.pos) << c.what;
            EXPECT_EQ(r.found->current_header.type(), static_cast<std::uint8_t>(c.kind)) << c.what;
        } else {
            EXPECT_FALSE(r.found.has_value()) << c.what;
            EXPECT_EQ(r.message, c.message) << c.what;
            EXPECT_EQ(r.code, c.code) << c.what;
            EXPECT_EQ(r.file, c.code == 2 ? "rom.bin" : "") << c.what;
        }
    }
}

TEST(ModuleLookup, ControlBlockSearch) { run_cases(search_cases()); }

TEST(ModuleLookup, ChainWalkAndAcceptance) { run_cases(chain_cases()); }

// Fewer than five bytes follow the B here, so the comparison itself runs past the end. That is
// reported as a file error, although one byte earlier the same B gives "no logo".
TEST(ModuleLookup, BAmongTheLastFiveBytesIsAFileError) {
    for (std::uint32_t back = 1; back <= 5; ++back) {
        std::vector<std::uint8_t> im(kSize, 0xFF);
        im[kSize - back] = 'B';
        LookupOutcome r = lookup(im, ModuleKind::Logo);
        EXPECT_EQ(r.message, io) << back;
        EXPECT_EQ(r.code, 2) << back;
        EXPECT_EQ(r.file, "rom.bin") << back;
    }
}

TEST(ModuleLookup, FindsSignatureAtEveryAlignmentInARunOfB) {
    // A run of "B" bytes across a block boundary, the signature at each place
    // along it: the scan must never skip a position.
    for (std::uint32_t at = 0xFFF0; at < 0x10008; ++at) {
        auto im = make_rom(chain({logo_at(0x1000)}, kSize, at));
        // Puts 16 to 39 B bytes directly in front of the signature, so each of them is a false
        // start that must move the search on by one byte.
        for (std::uint32_t p = 0xFFE0; p < at; ++p) im[p] = 'B';
        LookupOutcome r = lookup(im, ModuleKind::Logo);
        ASSERT_TRUE(r.found.has_value()) << std::hex << at << ": " << r.message;
        EXPECT_EQ(r.found->module_pos, 0x1000u) << std::hex << at;
    }
}

// The values use different bytes in each position, so a swapped or shifted field shows. Compressed
// and Footprint both exceed the image, yet the lookup succeeds: for a logo with method 5 it checks
// neither.
TEST(ModuleLookup, HeaderFieldsDecodedFromTheImage) {
    ModulePlan m = logo_at(0x12345);
    m.link = 0;
    m.b = 200;
    m.ver = {'4', '7'};
    m.id = 0x4C9A;
    m.sz = 3;
    m.dest = 0x89ABCDEF;
    m.expanded = 0x01020304;
    m.compressed = 0x0A0B0C0D;
    m.footprint = 0x00123456;
    LookupOutcome r = lookup(make_rom(chain({m})), ModuleKind::Logo);
    ASSERT_TRUE(r.found.has_value()) << r.message;
    const rom::ModuleHeader& h = r.found->current_header;
    EXPECT_EQ(h.link, 0u);
    EXPECT_EQ(h.b, 200);
    EXPECT_EQ(h.ver[0], '4');
    EXPECT_EQ(h.ver[1], '7');
    EXPECT_EQ(h.id, 0x4C9A);
    EXPECT_EQ(h.sz, 3);
    EXPECT_EQ(h.method, 5);
    EXPECT_EQ(h.dest, 0x89ABCDEFu);
    EXPECT_EQ(h.expanded, 0x01020304u);
    EXPECT_EQ(h.compressed, 0x0A0B0C0Du);
    EXPECT_EQ(h.footprint, 0x00123456u);
    // Encoding gives the same 27 bytes back.
    const auto bytes = encode_module_header(m, 0);
    EXPECT_EQ(h.encode(), bytes);
}

TEST(ModuleLookup, VerboseListing) {
    const std::string heading = "\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n";
    ModulePlan m = logo_at(0x1000);
    m.link = 0xFFFE0000;  // masks to 0x20000, a module of another type
    m.b = 1;
    m.ver = {0x07, 'x'};
    m.id = 0x4C01;
    m.sz = 7;
    m.dest = 0x00050000;
    m.expanded = 0x25812;
    m.compressed = 0x6F;
    m.footprint = 0x1000;
    RomPlan s = chain({m});
    s.modules[0].ver = {0x07, 0x7F};
    struct {
        bool verbose;
        bool terminal;
        std::string expected;
    } cases[] = {
        {true, false, heading + "Old: FFFE0000 1 \x07.\x7F 4C01 07 5 00050000 00025812 0000006F 00001000\n"},
        {true, true, heading + "Old: FFFE0000 1 ... 4C01 07 5 00050000 00025812 0000006F 00001000\n"},
        {false, false, ""},
    };
    for (const auto& c : cases) {
        ConsoleCapture capture(c.terminal);
        LookupOutcome r = lookup(make_rom(s), ModuleKind::Logo, std::nullopt, c.verbose, &capture);
        ASSERT_TRUE(r.found.has_value()) << r.message;
        EXPECT_EQ(capture.text(), c.expected) << c.verbose << c.terminal;
    }

    // Printable characters and a two-digit Sz, whatever the console.
    m.ver = {'A', '3'};
    m.sz = 12;
    m.b = 255;
    ConsoleCapture capture(true);
    rom::ModuleHeader h = rom::ModuleHeader::decode(encode_module_header(m, 0xFFFE0000).data());
    ops::print_module_line(capture.text_out(), "New:", h);
    EXPECT_EQ(capture.text(), "New: FFFE0000 255 A.3 4C01 12 5 00050000 00025812 0000006F 00001000\n");
}

}  // namespace
}  // namespace zozo::test
