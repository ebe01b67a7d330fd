// The walk of a chain, the check INFO makes of each module, and the expansion of a payload.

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
constexpr std::uint32_t kControl = 0x3E000;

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
        EXPECT_EQ(walk.entries.size(), c.modules);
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
        ASSERT_EQ(walk.entries.size(), 3u);
        const rom::ChainEntry& e = walk.entries[c.module];
        EXPECT_EQ(reason_of(rom::check_payload(rom::Image(im.reader()), e.pos, e.header)).value_or(""), c.reason);
    }
}

TEST(ChainMap, FootprintsReachingOverAHeaderOrTheControlBlock) {
    RomPlan plan = three_modules();
    plan.modules[1].footprint = 0x6000 - 27 + 1;  // one byte into the header at 0x8000
    plan.modules[2].footprint = kControl - 0x8000;  // up to the control block's first byte
    ImageFile im(make_rom(plan));
    rom::ChainWalk walk = rom::walk_chain(rom::Image(im.reader()));
    EXPECT_EQ(reason_of(rom::footprint_overlap(walk, 0)), std::nullopt);
    EXPECT_EQ(reason_of(rom::footprint_overlap(walk, 1)).value_or(""), "footprint reaches over the header at 0x8000");
    EXPECT_EQ(reason_of(rom::footprint_overlap(walk, 2)).value_or(""), "footprint reaches over the control block at 0x3E000");
    walk.entries[1].header.footprint -= 1;  // ends right before the next header
    EXPECT_EQ(reason_of(rom::footprint_overlap(walk, 1)), std::nullopt);
}

TEST(ExpandPayload, GivesTheDataOrSaysWhyNot) {
    ImageFile image(make_rom(three_modules()));
    const auto walk = rom::walk_chain(rom::Image(image.reader()));
    EXPECT_EQ(rom::expand_payload(rom::Image(image.reader()), walk.entries[0].pos, walk.entries[0].header), Bytes(0x200, 0x11));
    EXPECT_EQ(rom::expand_payload(rom::Image(image.reader()), walk.entries[1].pos, walk.entries[1].header), text(3000));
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
        rom::ModuleHeader h = walk.entries[1].header;
        c.change(h);
        try {
            rom::expand_payload(rom::Image(image.reader()), walk.entries[1].pos, h);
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
