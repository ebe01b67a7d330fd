// The walk of a chain, the check INFO makes of each module's payload, and the expansion of a payload.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "ops/text.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "rom/payload.hpp"
#include "rom/rom_fixture.hpp"
#include "support/lh5_payload.hpp"
#include "support/memory_image.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

constexpr std::uint32_t kSize = 0x40000;

using Bytes = std::vector<std::uint8_t>;

// Why a module fails its check in INFO's words; nullopt when it passes.
std::optional<std::string> reason_of(const rom::ModuleCheck& check) {
    if (check.ok()) return std::nullopt;
    return ops::module_check_text(check);
}

TEST(ChainMap, WalkEndsAtZeroALoopOrAPointerPastTheEnd) {
    struct Case {
        const char* what;
        std::function<void(RomPlan&)> change;
        std::size_t modules;
        rom::ChainEnd end;
        std::uint32_t end_pointer;
    };
    const Case cases[] = {
        {"plain", [](RomPlan&) {}, 3, rom::ChainEnd::end, 0},
        {"loop to the second", [](RomPlan& p) { p.modules[2].link = top_address(kSize, 0x2000); }, 3,
         rom::ChainEnd::loop, 0x2000},
        {"link to itself", [](RomPlan& p) { p.modules[0].link = top_address(kSize, 0x1000); }, 1, rom::ChainEnd::loop,
         0x1000},
        {"link past the end", [](RomPlan& p) { p.modules[1].link = top_address(kSize, kSize - 20); }, 2,
         rom::ChainEnd::past_end, kSize - 20},
        {"no control block", [](RomPlan& p) { p.control_block.reset(); }, 0, rom::ChainEnd::no_control_block, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RomPlan plan = three_modules();
        c.change(plan);
        ImageFile im(make_rom(plan));
        const rom::ChainWalk walk = rom::walk_chain(rom::Image(im.reader()));
        EXPECT_EQ(walk.positions.size(), c.modules);
        EXPECT_EQ(walk.end, c.end);
        EXPECT_EQ(walk.end_pointer, c.end_pointer);
    }
}

TEST(ChainMap, EachModuleCheckNamesTheFirstFaultItFinds) {
    struct Case {
        const char* what;
        std::size_t module;
        std::function<void(ModulePlan&)> change;
        std::string reason;  // "" for ok
    };
    const Case cases[] = {
        {"sound stored module", 0, [](ModulePlan&) {}, ""},
        {"sound LH5 module", 1, [](ModulePlan&) {}, ""},
        {"unknown method", 1, [](ModulePlan& m) { m.method = 3; }, "method 3 unknown"},
        {"stored payload past the end", 0, [](ModulePlan& m) { m.expanded = kSize; }, "payload cut short"},
        {"LH5 payload past the end", 1, [](ModulePlan& m) { m.compressed = kSize; }, "payload cut short"},
        {"LH5 payload of 4 bytes", 1, [](ModulePlan& m) { m.compressed = 4; }, "LH5 data invalid"},
        {"LH5 stream cut", 1, [](ModulePlan& m) { m.compressed = 40; }, "LH5 data invalid"},
        {"LH5 bytes garbled", 1, [](ModulePlan& m) { m.payload[6] ^= 0xFF; m.payload[7] ^= 0x5A; },
         "LH5 data invalid"},
        {"header's length differs", 1, [](ModulePlan& m) { m.expanded = 2999; },
         "expands to 3000 bytes where the header says 2999"},
        {"payload larger than the footprint", 0, [](ModulePlan& m) { m.footprint = 0x1FF; },
         "payload larger than its footprint"},
        {"footprint past the end", 2, [](ModulePlan& m) { m.footprint = kSize; }, "footprint past the end of the ROM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RomPlan plan = three_modules();
        c.change(plan.modules[c.module]);
        ImageFile im(make_rom(plan));
        const rom::ChainWalk walk = rom::walk_chain(rom::Image(im.reader()));
        ASSERT_EQ(walk.positions.size(), 3u);
        const std::uint32_t pos = walk.positions[c.module];
        const rom::Image image(im.reader());
        EXPECT_EQ(reason_of(rom::PayloadChecker().check(image, pos, rom::read_header(image, pos))).value_or(""),
                  c.reason);
    }
}

TEST(ChainMap, PayloadsCheckedWithoutDecodingAndWhatDecodingCosts) {
    RomPlan plan = three_modules();
    plan.modules[1].payload[6] ^= 0xFF;  // the logo's stream no longer decodes
    plan.modules[1].payload[7] ^= 0x5A;
    ImageFile im(make_rom(plan));
    const rom::Image image(im.reader());
    const rom::ModuleHeader logo = rom::read_header(image, 0x2000);
    const rom::ModuleHeader vga = rom::read_header(image, 0x8000);
    rom::PayloadChecker checker;
    // Not decoded, the garbled stream passes: only the length it declares is looked at.
    EXPECT_TRUE(checker.check(image, 0x2000, logo, false).ok());
    EXPECT_EQ(checker.decoded(), 0u);
    EXPECT_EQ(checker.undecoded(), 1u);
    EXPECT_EQ(reason_of(checker.check(image, 0x2000, logo)).value_or(""), "LH5 data invalid");
    EXPECT_TRUE(checker.check(image, 0x8000, vga).ok());
    // Each decoding costs the payload's bytes and the length it declares.
    EXPECT_EQ(checker.decoded(), 2 * (std::uint64_t{logo.compressed} + 3000));
    EXPECT_EQ(checker.undecoded(), 1u);
    // A stored payload is never decoded; a declared length over 16 MiB is refused unread.
    EXPECT_TRUE(checker.check(image, 0x1000, rom::read_header(image, 0x1000), false).ok());
    EXPECT_EQ(checker.undecoded(), 1u);
    Bytes huge = make_rom(plan);
    huge[0x8000 + 27 + 3] = 0x02;  // the VGA payload declares 32 MiB and more
    ImageFile big(huge);
    EXPECT_EQ(reason_of(checker.check(rom::Image(big.reader()), 0x8000, vga, false)).value_or(""), "LH5 data invalid");
}

TEST(ExpandPayload, GivesTheDataOrSaysWhyNot) {
    ImageFile image(make_rom(three_modules()));
    const auto walk = rom::walk_chain(rom::Image(image.reader()));
    const rom::ModuleHeader stored = rom::read_header(rom::Image(image.reader()), walk.positions[0]);
    const rom::ModuleHeader lh5 = rom::read_header(rom::Image(image.reader()), walk.positions[1]);
    EXPECT_EQ(rom::expand_payload(rom::Image(image.reader()), walk.positions[0], stored), Bytes(0x200, 0x11));
    EXPECT_EQ(rom::expand_payload(rom::Image(image.reader()), walk.positions[1], lh5), text(3000));
    struct Case {
        std::function<void(rom::ModuleHeader&)> change;
        std::string detail;
    };
    const Case cases[] = {
        {[](rom::ModuleHeader& h) { h.compressed = 4; }, "the module at 0x2000 has a payload of 4 bytes, too short"},
        {[](rom::ModuleHeader& h) { h.expanded = 1; }, "the module at 0x2000 expands to 3000 bytes where the header says 1"},
        {[](rom::ModuleHeader& h) { h.compressed = 0x1001; }, "larger than its footprint of 4096"},
        {[](rom::ModuleHeader& h) { h.compressed = 60; }, "the module at 0x2000: "},
        {[](rom::ModuleHeader& h) { h.method = 2; }, "the module at 0x2000 uses compression method 2"},
    };
    for (const auto& c : cases) {
        rom::ModuleHeader h = lh5;
        c.change(h);
        try {
            rom::expand_payload(rom::Image(image.reader()), walk.positions[1], h);
            ADD_FAILURE() << c.detail;
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Decompression error");
            EXPECT_EQ(f.code(), ExitCode::Decompression);
            EXPECT_NE(f.detail().find(c.detail), std::string::npos) << f.detail();
        }
    }
}

}  // namespace
}  // namespace zozo::test
