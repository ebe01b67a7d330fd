// The check of an image a usercode module was added to.

#include "ops/verify.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure.hpp"
#include "support/usercode_image.hpp"
#include "usercode/add.hpp"
#include "usercode/fixture.hpp"

namespace zozo::usercode {
namespace {

using test::ExitCode;
using test::Failure;

using Bytes = std::vector<std::uint8_t>;
using test::ImageFile;
using test::pattern;

constexpr std::uint32_t kArea = 0x1000;
constexpr std::uint32_t kSpace = 0x800;

// An area holding one module, a second one added to it, and the check of
// any image against that.
struct Added {
    Bytes input = pattern(0x4000, 1);
    Bytes module = pattern(300, 9);
    UsercodeEntry entry;
    Bytes output;

    Added() {
        test::put_usercode_area(input, kArea, kSpace, {test::UsercodeModulePlan{{'O', 'L', 'D', '1'}, pattern(100, 3)}});
        ImageFile rom(input), mod(module, "module.bin");
        const UsercodeArea area = scan_usercode_area(rom.reader());
        UsercodeOptions options;
        options.exec_type = 1;
        options.usercode_id = {'N', 'E', 'W', '2'};
        entry = prepare_usercode_entry(area.layout, options, mod.reader()).entry;
        VectorSink sink;
        write_usercode_rom(area.layout, entry, rom.reader(), mod.reader(), sink);
        output = sink.bytes;
    }

    std::string check(const Bytes& image) {
        ImageFile rom(input), out(image, "out.rom"), mod(module, "module.bin");
        // The area as the scan of this ROM's reader found it (its descriptors are read from there).
        const UsercodeArea area = scan_usercode_area(rom.reader());
        try {
            ops::verify_usercode_added(rom.reader(), out.reader(), area, entry, mod.reader());
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Verification of the new image failed");
            EXPECT_EQ(f.code(), ExitCode::Verification);
            return f.detail();
        }
        return "";
    }
};

TEST(VerifyUsercode, ASoundImagePassesAndOneWrongByteAnywhereIsFound) {
    Added a;
    ASSERT_EQ(a.check(a.output), "");
    const std::uint32_t top = kArea + kSpace - 32;  // the first descriptor
    const std::uint32_t data = kArea + 16 + 100;     // where the new module went
    struct Case {
        const char* what;
        std::uint32_t pos;
        std::uint8_t mask;
        std::string detail;
    };
    const Case cases[] = {
        {"the area header's signature", kArea + 5, 0x01, "usercode area: not found again"},
        {"the old descriptor, checksum kept", top + 16, 0x00, ""},  // control: nothing changed
        {"the old descriptor's revision field", top + 16, 0x01, "usercode area: BIOS ROM contains corrupted usercode area"},
        {"the new descriptor's ID", top - 32 + 4, 0x20, "usercode area: BIOS ROM contains corrupted usercode area"},
        {"the moved end descriptor", top - 64 + 4, 0x04, "usercode area:"},
        {"a byte of the new module", data + 299, 0x10, "usercode module: the byte at 0x119F differs from the usercode file"},
        {"a free byte", data + 300 + 50, 0x02, "the free usercode space differs at 0x11D2"},
        {"a byte of the old module", kArea + 16 + 5, 0x80, "the image outside the usercode change differs at 0x1015"},
        {"the last byte of the image", 0x3FFF, 0x01, "the image outside the usercode change differs at 0x3FFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = a.output;
        bad[c.pos] ^= c.mask;
        const std::string detail = a.check(bad);
        if (c.detail.empty()) {
            EXPECT_EQ(detail, "");
        } else {
            EXPECT_EQ(detail.rfind(c.detail, 0), 0u) << detail;
        }
    }
}

TEST(VerifyUsercode, DescriptorThatSumsToZeroButSaysOtherThingsIsFound) {
    Added a;
    Bytes bad = a.output;
    const std::uint32_t new_descriptor = kArea + kSpace - 64;
    // A different revision with the checksum made valid again.
    bad[new_descriptor + 16] = static_cast<std::uint8_t>(bad[new_descriptor + 16] + 1);
    bad[new_descriptor + 1] = static_cast<std::uint8_t>(bad[new_descriptor + 1] - 1);
    EXPECT_EQ(a.check(bad), "usercode area: the descriptor at 0x17C0 differs");
}

}  // namespace
}  // namespace zozo::usercode

namespace zozo::usercode {
namespace {

// After a module replacement: a valid area header the new bytes make (or
// finish) before the ROM's area would be found in its place.
TEST(VerifyAreaKept, AnAreaHeaderMadeBeforeTheRomsIsFound) {
    Bytes rom = pattern(0x8000, 1);
    test::put_usercode_area(rom, 0x6000, 0x800, {});
    const test::RawAreaHeader header{.space = 0x800};
    struct Case {
        const char* what;
        bool rom_area;            // the ROM has its area at 0x6000
        std::uint32_t header_at;  // where the new image has another header
        std::uint32_t from, to;   // the bytes changed
        std::string detail;       // "" when the check passes
    };
    const Case cases[] = {
        {"inside the change", true, 0x1000, 0x0F00, 0x2000, "usercode area: the new image has one at 0x1000 before the ROM's at 0x6000"},
        {"straddling its start", true, 0x0EF8, 0x0F00, 0x2000, "usercode area: the new image has one at 0xEF8 before the ROM's at 0x6000"},
        {"in a ROM without an area", false, 0x1000, 0x0F00, 0x2000, "usercode area: the new image has one at 0x1000 where the ROM has none"},
        {"behind the ROM's area", true, 0x7000, 0x7000, 0x7100, ""},
        {"outside the change", true, 0x1000, 0x2000, 0x3000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = rom;
        if (!c.rom_area) in[0x6000 + 4] = 'X';
        Bytes out = in;
        test::put_area_header(out, c.header_at, header);
        ImageFile input(in), output(out, "out.rom");
        const ops::OwnerMap owners(input.reader());
        try {
            ops::verify_area_kept(owners, output.reader(), c.from, c.to);
            EXPECT_EQ(c.detail, "");
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.code(), ExitCode::Verification);
            EXPECT_EQ(f.detail(), c.detail);
        }
    }
}

}  // namespace
}  // namespace zozo::usercode
