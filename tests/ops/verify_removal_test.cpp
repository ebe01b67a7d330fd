// The check of an image a usercode module was taken out of.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/verify.hpp"
#include "support/failure.hpp"
#include "support/usercode_image.hpp"
#include "usercode/fixture.hpp"
#include "usercode/remove.hpp"

namespace zozo::usercode {
namespace {

using test::ExitCode;
using Bytes = std::vector<std::uint8_t>;
using test::ImageFile;
using test::pattern;

constexpr std::uint32_t kArea = 0x1000;
constexpr std::uint32_t kSpace = 0x800;

// Three modules, the middle one taken out, and the check of any image
// against that removal.
struct Removed {
    Bytes input = pattern(0x4000, 1);
    UsercodeArea area;
    Removal removal;
    Bytes output;

    Removed() {
        test::put_usercode_area(input, kArea, kSpace,
                                {{{'O', 'N', 'E', ' '}, pattern(100, 3)},
                                 {{'T', 'W', 'O', ' '}, pattern(200, 5)},
                                 {{'T', 'R', 'E', ' '}, pattern(150, 7)}});
        ImageFile rom(input);
        area = scan_usercode_area(rom.reader());
        removal = plan_removal(area, 1);
        VectorSink sink;
        write_removal(removal, rom.reader(), sink);
        output = sink.bytes;
    }

    std::string check(const Bytes& image) {
        ImageFile rom(input), out(image, "out.rom");
        try {
            ops::verify_usercode_removed(rom.reader(), out.reader(), area, removal);
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Verification of the new image failed");
            EXPECT_EQ(f.code(), ExitCode::Verification);
            return f.detail();
        }
        return "";
    }
};

TEST(VerifyRemoval, ASoundImagePassesAndOneWrongByteAnywhereIsFound) {
    Removed r;
    ASSERT_EQ(r.check(r.output), "");
    const std::uint32_t top = kArea + kSpace - 32;
    const std::uint32_t moved = kArea + 16 + 100;    // where the third module's data went
    const std::uint32_t data_end = kArea + 16 + 450;  // before the removal
    struct Case {
        const char* what;
        std::uint32_t pos;
        std::uint8_t mask;
        std::string detail;
    };
    const Case cases[] = {
        {"the area header's signature", kArea + 5, 0x01, "usercode area: not found again"},
        {"the first descriptor, unchanged", top + 16, 0x00, ""},  // control: nothing changed
        {"the first descriptor's revision", top + 16, 0x01, "usercode area: BIOS ROM contains corrupted usercode area"},
        {"the moved descriptor's ID", top - 32 + 4, 0x20, "usercode area: BIOS ROM contains corrupted usercode area"},
        {"the moved end descriptor", top - 64 + 4, 0x04, "usercode area:"},
        {"a byte of the first module", kArea + 16 + 7, 0x80, "usercode module at 0x1010: the byte at 0x1017 differs"},
        {"a byte of the moved module", moved + 149, 0x10, "usercode module at 0x1074: the byte at 0x1109 differs"},
        {"a freed byte", data_end - 1, 0x01, "the bytes freed at the top of the module data: the byte at 0x11D1"},
        {"a free byte", data_end + 3, 0x02, "the free usercode space differs at 0x11D5"},
        {"the end descriptor's old place", top - 96 + 31, 0x40, "the end descriptor's old place: the byte at 0x179F"},
        {"a byte below the area", 0x10, 0x01, "the image outside the usercode change differs at 0x10"},
        {"the last byte of the image", 0x3FFF, 0x01, "the image outside the usercode change differs at 0x3FFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = r.output;
        bad[c.pos] ^= c.mask;
        const std::string detail = r.check(bad);
        if (c.detail.empty()) {
            EXPECT_EQ(detail, "");
        } else {
            EXPECT_EQ(detail.rfind(c.detail, 0), 0u) << detail;
        }
    }
}

TEST(VerifyRemoval, DescriptorsThatSumToZeroButSayOtherThingsAreFound) {
    Removed r;
    const std::uint32_t moved = kArea + kSpace - 64;
    // The moved module's Offset left as it was, its checksum made valid.
    Bytes stale = r.output;
    stale[moved + 8] = static_cast<std::uint8_t>(stale[moved + 8] + 0x10);
    stale[moved + 1] = static_cast<std::uint8_t>(stale[moved + 1] - 0x10);
    EXPECT_EQ(r.check(stale), "usercode module: the data of the descriptor at 0x17C0 are at 0x1084 instead of 0x1074");
    // Another field changed.
    Bytes other = r.output;
    other[moved + 17] = static_cast<std::uint8_t>(other[moved + 17] + 1);
    other[moved + 1] = static_cast<std::uint8_t>(other[moved + 1] - 1);
    EXPECT_EQ(r.check(other), "usercode area: the descriptor at 0x17C0 differs");
}

}  // namespace
}  // namespace zozo::usercode
