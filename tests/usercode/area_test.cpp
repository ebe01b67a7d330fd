#include "usercode/area.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/usercode_image.hpp"
#include "usercode/fixture.hpp"

namespace zozo::usercode {
namespace {

using test::ExitCode;
using test::Failure;

using namespace std::string_literals;
using test::ConsoleCapture;
using test::ImageFile;
using test::RawAreaHeader;
using test::RawDescriptor;

constexpr std::uint32_t kArea = 0x800;
constexpr std::uint32_t kSpace = 0x400;
const std::string kHeading = "\n id  rev   size   ltim loadaddr etim etyp   entry\n";
// The s suffix matters: the id has a NUL as its fourth byte, and without the suffix the string
// would end after "EOF".
const std::string kEofLine = "EOF\0 00  00000000  00  00000000  00   00  00000000\n"s;

// 0xFF can neither start a signature nor pass for a descriptor: 32 such bytes sum to 0xE0 modulo
// 256, and SRev would not be 0. Accidental matches are thereby ruled out.
std::vector<std::uint8_t> filler(std::size_t n = 0x1000) { return std::vector<std::uint8_t>(n, 0xFF); }

// Describes a module without writing any data for it; the expected results follow from the
// descriptors alone. `id` needs at least four characters.
RawDescriptor module(const char* id, std::uint32_t offset, std::uint32_t size) {
    RawDescriptor d;
    d.id = {static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]), static_cast<std::uint8_t>(id[2]),
            static_cast<std::uint8_t>(id[3])};
    d.offset = offset;
    d.size = size;
    return d;
}

// Header at `area`, the descriptors from the top of the area down, then the
// end descriptor.
void put_area(std::vector<std::uint8_t>& image, std::uint32_t area, std::uint32_t space,
              const std::vector<RawDescriptor>& descriptors, const RawDescriptor& end = RawDescriptor{}) {
    RawAreaHeader h;
    h.space = space;
    test::put_area_header(image, area, h);
    std::uint32_t e = area + space - 32;
    for (const auto& d : descriptors) {
        test::put_descriptor(image, e, d);
        e -= 32;
    }
    // `e` is now one slot below the last module, or at the top slot for an empty area. The walk
    // goes downward until it meets this descriptor.
    test::put_descriptor(image, e, end);
}

struct ScanOutput {
    std::optional<UsercodeLayout> layout;
    std::string text;
};

ScanOutput scan(const std::vector<std::uint8_t>& image, bool list, bool verbose, bool terminal = false) {
    ImageFile file(image);
    ConsoleCapture out(terminal);
    ScanOutput result;
    result.layout = test::scan_listing(file.reader(), list, verbose, out.text_out());
    result.text = out.text();
    return result;
}

// ---- Listing and layout ------------------------------------------------

TEST(UsercodeListing, EmptyAreaShowsOnlyTheEndDescriptorAndSpaceMinus80) {
    auto image = filler();
    put_area(image, kArea, kSpace, {});
    const auto r = scan(image, true, false);
    EXPECT_EQ(r.text, kHeading + kEofLine + "\nAvailable usercode space: 944 bytes\n");
    EXPECT_EQ(r.layout->area_start, kArea);
    EXPECT_EQ(r.layout->data_end, kArea + 16);
    EXPECT_EQ(r.layout->end_entry_pos, kArea + kSpace - 32);
    EXPECT_EQ(r.layout->available, static_cast<std::int32_t>(kSpace) - 80);
}

// Modules are listed in the order of their descriptors, not of their offsets 0x100, 0x10 and 0x30.
// The first one ends highest, at 0x100 + 0x80 = 0x180, so data_end may not simply follow the last
// one.
TEST(UsercodeListing, ModulesOutOfAscendingOrderListedFromTheTop) {
    RawDescriptor big = module("BIG1", 0x100, 0x80);
    big.mrev = 0x01, big.ld = 5, big.et = 1, big.load_address = 0x7C00;
    RawDescriptor low = module("LOW2", 0x10, 0x20);
    low.mrev = 0x02, low.ld = 3, low.ex = 9, low.et = 4, low.load_address = 0x7C00, low.entry = 0x10;
    RawDescriptor mid = module("MID3", 0x30, 0x10);
    mid.mrev = 0xFF, mid.entry = 3;
    auto image = filler();
    put_area(image, kArea, kSpace, {big, low, mid});

    const auto r = scan(image, true, false);
    EXPECT_EQ(r.text, kHeading +
                          "BIG1 01  00000080  05  00007C00  00   01  00000000\n"
                          "LOW2 02  00000020  03  00007C00  09   04  00000010\n"
                          "MID3 FF  00000010  00  00000000  00   00  00000003\n" +
                          kEofLine + "\nAvailable usercode space: 480 bytes\n");
    // Available is end_entry_pos - data_end - 32, here 0x380 - 0x180 - 0x20 = 0x1E0, the 480
    // printed above.
    EXPECT_EQ(r.layout->data_end, kArea + 0x180);
    EXPECT_EQ(r.layout->end_entry_pos, kArea + kSpace - 4 * 32);
}

struct LayoutCase {
    const char* name;
    std::vector<RawDescriptor> descriptors;
    RawDescriptor end;
    std::uint32_t data_end;  // relative to the area
    std::int32_t available;
};

TEST(UsercodeListing, DataEndIsTheHighestModuleEndAndAvailableIsSigned) {
    RawDescriptor fancy_end;
    fancy_end.offset = 0x300;
    fancy_end.size = 0x80;
    // In the wrapping row 0x800 + 0xFFFFFF00 + 0x80 becomes 0x780 in 32 bits, so AAAA's end at
    // 0x30 stays the highest. In the full area data_end meets the end descriptor at 0x3C0, and the
    // 32 bytes a further descriptor would need make -32; 16 more bytes of data give -48.
    const LayoutCase cases[] = {
        {"empty", {}, {}, 0x10, 0x3B0},
        {"highest in the middle", {module("AAAA", 0x10, 0x20), module("BBBB", 0x200, 0x40), module("CCCC", 0x30, 0x10)}, {}, 0x240, 0x120},
        // 0xFFFFFF00 + 0x80 wraps below the area: not above data_end.
        {"wrapping module end", {module("AAAA", 0x10, 0x20), module("WRAP", 0xFFFFFF00, 0x80)}, {}, 0x30, 0x3A0 - 0x20 - 0x30},
        {"end descriptor's own offset and size ignored", {}, fancy_end, 0x10, 0x3B0},
        {"full: data reaches the end descriptor", {module("FULL", 0x10, 0x3B0)}, {}, 0x3C0, -32},
        {"overfull", {module("OVER", 0x10, 0x3C0)}, {}, 0x3D0, -48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = filler();
        put_area(image, kArea, kSpace, c.descriptors, c.end);
        const auto r = scan(image, true, false);
        EXPECT_EQ(r.layout->data_end, kArea + c.data_end);
        EXPECT_EQ(r.layout->available, c.available);
        const std::string tail = "\nAvailable usercode space: " + std::to_string(c.available) + " bytes\n";
        // Has to end the test on failure: with a shorter text the subtraction below would wrap and
        // substr would throw.
        ASSERT_GE(r.text.size(), tail.size());
        EXPECT_EQ(r.text.substr(r.text.size() - tail.size()), tail);
    }
}

// Ties put_usercode_area, which the add tests use for their expected images, to what the scanner
// reads. The free space is 4096 - 16 - 100 - 2048 - 128 = 1804, where 128 covers two module
// descriptors, the end descriptor and the one set aside.
TEST(UsercodeListing, BuilderAreaMatchesItsModules) {
    test::UsercodeModulePlan a{{'B', 'O', 'O', 'T'}, std::vector<std::uint8_t>(100, 0x11)};
    test::UsercodeModulePlan b{{'O', 'P', 'R', 'M'}, std::vector<std::uint8_t>(0x800, 0x22)};
    b.exec_type = 0, b.load_address = 0, b.entry_point = 3, b.revision = 7, b.load_time = 6, b.exec_time = 6;
    auto image = filler(0x4000);
    test::put_usercode_area(image, 0x1000, 0x1000, {a, b});
    const auto r = scan(image, true, false);
    EXPECT_EQ(r.text, kHeading +
                          "BOOT 00  00000064  05  00007C00  00   01  00000000\n"
                          "OPRM 07  00000800  06  00000000  06   00  00000003\n" +
                          kEofLine + "\nAvailable usercode space: " + std::to_string(0x1000 - 16 - 100 - 0x800 - 4 * 32) +
                          " bytes\n");
}

// ---- Search and walk ---------------------------------------------------

struct ScanCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> image;
    std::uint32_t area_start = 0;  // on success
    std::uint32_t end_entry_pos = 0;
    // Null means the scan must succeed, and then the two positions above are compared; otherwise
    // they are ignored.
    const char* message = nullptr;  // expected failure
    ExitCode code = ExitCode::Ok;
    const char* file = "";  // file named by the failure
};

void run_cases(const std::vector<ScanCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = c.image();
        ImageFile file(image);
        ConsoleCapture out;
        if (c.message) {
            const std::string named = test::expect_failure(
                [&] { test::scan_listing(file.reader(), true, false, out.text_out()); }, c.message,
                c.code);
            EXPECT_EQ(named, c.file);
        } else {
            const auto layout = test::scan_listing(file.reader(), true, false, out.text_out());
            EXPECT_EQ(layout.area_start, c.area_start);
            EXPECT_EQ(layout.end_entry_pos, c.end_entry_pos);
        }
    }
}

// A header at `pos` that fails one test, with a walkable area behind it, so
// that accepting it would show.
std::vector<std::uint8_t> rejected_then_valid(const std::function<void(RawAreaHeader&)>& spoil) {
    auto image = filler();
    // The sound end descriptor at 0x4E0 is what makes this a trap: had the bad header been
    // accepted, the scan would succeed with an area at 0x100 instead of 0x800.
    put_area(image, 0x100, 0x400, {});
    RawAreaHeader bad;
    bad.space = 0x400;
    // Spoiling comes before encoding, so the checksum is made for the changed fields and only the
    // intended test fails. checksum_delta is added afterwards and does break the sum.
    spoil(bad);
    test::put_area_header(image, 0x100, bad);
    put_area(image, kArea, kSpace, {});
    return image;
}

// `text` at position 0 of an image with a valid area further on.
std::vector<std::uint8_t> prefixed_area(const std::string& text) {
    auto image = filler();
    put_area(image, kArea, kSpace, {});
    test::put_bytes(image, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return image;
}

const char* const kNoArea = "BIOS ROM contains no usercode area";
const char* const kCorrupted = "BIOS ROM contains corrupted usercode area";

TEST(UsercodeSearch, ResumeRulesAndFailures) {
    const std::uint32_t end = kArea + kSpace - 32;
    run_cases({
        {"plain area", [] { auto i = filler(); put_area(i, kArea, kSpace, {}); return i; }, kArea, end},
        {"UUHID: search resumes at the second U",
         [] {
             auto i = filler();
             RawAreaHeader h;
             h.space = kSpace;
             h.res3 = 'U';
             test::put_area_header(i, kArea, h);
             test::put_descriptor(i, kArea + kSpace - 32, RawDescriptor{});
             return i;
         },
         kArea, end},
        {"wrong InvId passed over", [] { return rejected_then_valid([](RawAreaHeader& h) { h.inv_id[2] = 0xB7; }); }, kArea, end},
        {"nonzero Rev passed over", [] { return rejected_then_valid([](RawAreaHeader& h) { h.rev = 1; }); }, kArea, end},
        {"bad checksum passed over", [] { return rejected_then_valid([](RawAreaHeader& h) { h.checksum_delta = 1; }); }, kArea, end},
        {"valid header inside a rejected candidate's 16 bytes",
         [] {
             auto i = filler();
             put_area(i, kArea, kSpace, {});
             const std::uint8_t sig[] = {'U', 'H', 'I', 'D'};
             test::put_bytes(i, kArea - 4, sig, 4);  // candidate at kArea-8, its InvId is the real header
             return i;
         },
         kArea, end},
        {"first accepted header decides, even when its walk fails",
         [] {
             auto i = filler();
             put_area(i, 0x100, 0x400, {}, [] { RawDescriptor d; d.checksum_delta = 1; return d; }());
             put_area(i, kArea, kSpace, {});
             return i;
         },
         0, 0, kCorrupted, ExitCode::RomContent},
        {"signature at position 4: area at 0",
         [] { auto i = filler(); put_area(i, 0, kSpace, {}); return i; }, 0, kSpace - 32},
        {"only a rejected header",
         [] {
             auto i = filler();
             RawAreaHeader h;
             h.space = kSpace;
             h.checksum_delta = 0x80;
             test::put_area_header(i, kArea, h);
             return i;
         },
         0, 0, kNoArea, ExitCode::RomContent},
        {"no signature", [] { return filler(); }, 0, 0, kNoArea, ExitCode::RomContent},
        {"empty file", [] { return std::vector<std::uint8_t>{}; }, 0, 0, kNoArea, ExitCode::RomContent},
        {"U among the last three bytes",
         [] { auto i = filler(); i[i.size() - 2] = 'U'; return i; }, 0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"U among the last three bytes, then a D that ends no signature",
         [] {
             auto i = filler();
             i[i.size() - 3] = 'U';
             i[i.size() - 1] = 'D';
             return i;
         },
         0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"signature across a 64 KiB block boundary",
         [] { auto i = filler(0x20000); put_area(i, 0xFFFA, kSpace, {}); return i; }, 0xFFFA, 0xFFFA + kSpace - 32},
        // Each signature below starts less than 4 bytes into the file, so
        // finding it is a file error; missing it would find the valid area.
        {"UUHID at the start", [] { return prefixed_area("UUHID"); }, 0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"UHUHID at the start", [] { return prefixed_area("UHUHID"); }, 0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"UHIUHID at the start", [] { return prefixed_area("UHIUHID"); }, 0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"UHIUHI: no signature", [] { return prefixed_area("UHIUHI"); }, kArea, kArea + kSpace - 32},
        {"signature less than 4 bytes into the file",
         [] {
             auto i = filler();
             const std::uint8_t sig[] = {'U', 'H', 'I', 'D'};
             test::put_bytes(i, 2, sig, 4);
             return i;
         },
         0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
    });
}

// Starting at area + Space - 32, the walk steps down 32 bytes at a time to the end descriptor, and
// each descriptor on the way must have SRev 0 and a byte sum of 0.
TEST(UsercodeWalk, CorruptionBoundsAndWrapping) {
    // The lower limit applies to steps, not to the first read. Area 0 with space 96 has its module
    // at 64 and would step to 32, which gives "no area"; one byte higher, the step to 33 is
    // accepted. With space 64 the first descriptor is at 32 itself and is read.
    run_cases({
        {"bad checksum above a sound end descriptor",
         [] {
             // GOOD is at 0xBE0, BAD1 at 0xBC0 and a sound end descriptor at 0xBA0. The walk has
             // to fail at BAD1 instead of stepping over it.
             auto i = filler();
             RawDescriptor bad = module("BAD1", 0x10, 0x10);
             bad.checksum_delta = 1;
             put_area(i, kArea, kSpace, {module("GOOD", 0x20, 0x10), bad});
             return i;
         },
         0, 0, kCorrupted, ExitCode::RomContent},
        {"nonzero SRev with a valid checksum",
         [] {
             // The checksum is made with the changed SRev and stays valid, so SRev alone gets the
             // descriptor refused.
             auto i = filler();
             RawDescriptor bad = module("REV1", 0x10, 0x10);
             bad.srev = 1;
             put_area(i, kArea, kSpace, {bad});
             return i;
         },
         0, 0, kCorrupted, ExitCode::RomContent},
        {"walk runs below the descriptors into other bytes",
         [] {
             // No end descriptor follows MOD1. The next 32 bytes are filler with a sum of 0xE0, so
             // the walk stops there as corrupted.
             auto i = filler();
             RawAreaHeader h;
             h.space = kSpace;
             test::put_area_header(i, kArea, h);
             test::put_descriptor(i, kArea + kSpace - 32, module("MOD1", 0x10, 0x10));
             return i;
         },
         0, 0, kCorrupted, ExitCode::RomContent},
        {"walk reaches position 32",
         [] { auto i = filler(); put_area(i, 0, 96, {module("MOD1", 0x10, 0x10)}); return i; },
         0, 0, kNoArea, ExitCode::RomContent},
        {"walk stops just above position 32",
         [] { auto i = filler(); put_area(i, 1, 96, {module("MOD1", 0x10, 0x10)}); return i; }, 1, 33},
        {"first descriptor read wherever it lies",
         [] { auto i = filler(); put_area(i, 0, 64, {}); return i; }, 0, 32},
        {"descriptor beyond the end of the file",
         [] { auto i = filler(); put_area(i, kArea, 0x400, {}); i.resize(kArea + 0x3F0); return i; },
         0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
        {"Space wraps: descriptors below the header",
         [] {
             // 0x800 + 0xFFFFFFF0 - 32 wraps to 0x7D0, which is kArea - 0x30. The wrapped position
             // is used as it is, and the end descriptor placed there is found.
             auto i = filler();
             RawAreaHeader h;
             h.space = 0xFFFFFFF0;
             test::put_area_header(i, kArea, h);
             test::put_descriptor(i, kArea - 0x30, RawDescriptor{});
             return i;
         },
         kArea, kArea - 0x30},
        {"descriptor position wraps below 0",
         [] {
             // The first descriptor is at 48 - 32 = 16, and the step down gives 0xFFFFFFF0. As an
             // unsigned number that is far above the lower limit of 32, so the outcome is a failed
             // read beyond the end of the file.
             auto i = filler();
             RawAreaHeader h;
             h.space = 48;
             test::put_area_header(i, 0, h);
             test::put_descriptor(i, 16, module("MOD1", 0x10, 0x10));  // next one at 16 - 32
             return i;
         },
         0, 0, "File I/O error", ExitCode::FileIo, "rom.bin"},
    });
}

// data_end is 0x810 and the end descriptor lies at 0x7D0, so 0x7D0 - 0x810 - 0x20 = -0x60. Taken
// as unsigned, this would look like nearly 4 GiB of room.
TEST(UsercodeWalk, WrappedSpaceGivesNegativeAvailable) {
    auto image = filler();
    RawAreaHeader h;
    h.space = 0xFFFFFFF0;
    test::put_area_header(image, kArea, h);
    test::put_descriptor(image, kArea - 0x30, RawDescriptor{});
    const auto r = scan(image, true, false);
    EXPECT_EQ(r.layout->available, -0x60);
}

// ---- Printed forms -----------------------------------------------------

TEST(UsercodePrint, VerboseDumpsOfHeaderAndDescriptors) {
    auto image = filler();
    RawAreaHeader h;
    h.space = kSpace;
    h.res2 = 0x12;
    h.res3 = 0x34;
    test::put_area_header(image, kArea, h);
    RawDescriptor end;
    // The fields get values of their own, so a column printed from the wrong field stands out. The
    // free space below is still 944, because the offset and size of an end descriptor are not
    // counted.
    end.res2 = 0xA5, end.res3 = 0x5A, end.offset = 0x300, end.size = 0x80, end.mrev = 0x11, end.ld = 2, end.ex = 3,
    end.et = 4, end.load_address = 0x12345678, end.entry = 0x9ABCDEF0, end.res1c = 0xCAFEBABE;
    test::put_descriptor(image, kArea + kSpace - 32, end);
    char hchk[3], echk[3];
    std::snprintf(hchk, sizeof hchk, "%02X", test::encode_area_header(h)[1]);
    std::snprintf(echk, sizeof echk, "%02X", test::encode_descriptor(end)[1]);
    // InvId is printed as a number: its bytes AA B7 B6 BB, read as a little-endian 32-bit value,
    // give BBB6B7AA. HdrId is printed as text.
    const std::string header_dump = "\nRev Chk Res2 Res3 HdrId InvId    Space\n00  "s + hchk +
                                    "  12   34   UHID  BBB6B7AA 00000400\n";
    const std::string entry_dump = "\nSRev Chk Res2 Res3\nModId Offset   Size     MRev LD EX ET LoadAddr Entry    Res1C\n"
                                   "00   "s + echk + "  A5   5A\nEOF\0  00000300 00000080 11   02 03 04 12345678 9ABCDEF0 CAFEBABE\n"s;
    const std::string listing_line = "EOF\0 11  00000080  02  12345678  03   04  9ABCDEF0\n"s;

    EXPECT_EQ(scan(image, true, true).text,
              header_dump + kHeading + entry_dump + listing_line + "\nAvailable usercode space: 944 bytes\n");
    // Adding: the dumps but no heading, listing line or available space.
    EXPECT_EQ(scan(image, false, true).text, header_dump + entry_dump);
    EXPECT_EQ(scan(image, false, false).text, "");
}

// ESC followed by "[" starts a control sequence that a terminal would obey, so on a terminal such
// bytes are replaced, while '[' and 'z' have to survive. Redirected output keeps the ids as
// stored, NUL and newline included.
TEST(UsercodePrint, IdBytesExactWhenRedirectedAndSafeOnATerminal) {
    auto image = filler();
    RawDescriptor odd = module("XXXX", 0x10, 0x10);
    odd.id = {0x1B, '[', 0x00, 0x7F};
    RawDescriptor bell = module("XXXX", 0x20, 0x10);
    bell.id = {0x07, 0x80, 'z', 0x0A};
    put_area(image, kArea, kSpace, {odd, bell});
    const std::string rest = " 00  00000010  00  00000000  00   00  00000000\n";

    const std::string redirected = scan(image, true, false, false).text;
    EXPECT_NE(redirected.find("\x1B[\0\x7F"s + rest), std::string::npos);
    EXPECT_NE(redirected.find("\x07\x80z\n"s + rest), std::string::npos);

    // On a terminal every byte outside printable ASCII is a ".", NUL too.
    const std::string terminal = scan(image, true, false, true).text;
    EXPECT_NE(terminal.find(".[.."s + rest), std::string::npos);
    EXPECT_NE(terminal.find("..z."s + rest), std::string::npos);
    EXPECT_EQ(terminal.find('\x1B'), std::string::npos);
    EXPECT_NE(terminal.find("EOF. 00  00000000"), std::string::npos);
}

// Neighbouring bytes differ, so a wrong offset or byte order gives a wrong number instead of
// passing by chance.
TEST(UsercodeFormat, DescriptorFieldsAtTheirOffsets) {
    RawDescriptor d;
    d.srev = 0x01, d.res2 = 0x02, d.res3 = 0x03, d.id = {'A', 'B', 'C', 'D'}, d.offset = 0x11223344,
    d.size = 0x55667788, d.mrev = 0x99, d.ld = 0xAA, d.ex = 0xBB, d.et = 0xCC, d.load_address = 0xDDEEFF00,
    d.entry = 0x01020304, d.res1c = 0x05060708;
    const auto bytes = test::encode_descriptor(d);
    const UsercodeEntry e = UsercodeEntry::decode(bytes.data());
    // decode takes a nonzero SRev as it comes; refusing it is left to the walk.
    EXPECT_EQ(e.srev, 0x01);
    EXPECT_EQ(e.chk, bytes[1]);
    EXPECT_EQ(e.res2, 0x02);
    EXPECT_EQ(e.res3, 0x03);
    EXPECT_EQ(e.mod_id, (std::array<std::uint8_t, 4>{'A', 'B', 'C', 'D'}));
    EXPECT_EQ(e.offset, 0x11223344u);
    EXPECT_EQ(e.size, 0x55667788u);
    EXPECT_EQ(e.mrev, 0x99);
    EXPECT_EQ(e.ld, 0xAA);
    EXPECT_EQ(e.ex, 0xBB);
    EXPECT_EQ(e.et, 0xCC);
    EXPECT_EQ(e.load_addr, 0xDDEEFF00u);
    EXPECT_EQ(e.entry, 0x01020304u);
    EXPECT_EQ(e.res1c, 0x05060708u);
    std::array<std::uint8_t, 32> again{};
    e.encode(again.data());
    EXPECT_EQ(again, bytes);

    RawAreaHeader h;
    h.space = 0x00012345;
    const auto hb = test::encode_area_header(h);
    const UsercodeAreaHeader hd = UsercodeAreaHeader::decode(hb.data());
    EXPECT_EQ(hd.hdr_id, area_signature);
    // Each byte of InvId is the complement of its partner in HdrId: 'U' is 0x55 and its inverse
    // 0xAA, 'H' is 0x48 and its inverse 0xB7.
    EXPECT_EQ(hd.inv_id, area_inverse_signature);
    EXPECT_EQ(hd.space, 0x00012345u);
    std::array<std::uint8_t, 16> hagain{};
    hd.encode(hagain.data());
    EXPECT_EQ(hagain, hb);
}

}  // namespace
}  // namespace zozo::usercode
