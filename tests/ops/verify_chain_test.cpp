// The map of a chain (walk, module checks) and the check of a written image.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "rom/address.hpp"
#include "rom/chain.hpp"
#include "rom/module_replace.hpp"
#include "rom/payload.hpp"
#include "ops/verify.hpp"
#include "support/lh5_payload.hpp"
#include "support/memory_image.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

constexpr std::uint32_t kSize = 0x40000;
constexpr std::uint32_t kControl = 0x3E000;

using Bytes = std::vector<std::uint8_t>;

// Letters from a fixed sequence: data that compresses to a payload of some length.
Bytes text(std::size_t n) {
    Bytes b(n);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>('a' + (x >> 16) % 16);
    }
    return b;
}

// A chain of three modules: stored, logo (LH5), VGA BIOS (LH5).
RomPlan three_modules() {
    RomPlan plan;
    plan.size = kSize;
    plan.control_block = kControl;
    const Bytes data = text(3000);
    plan.modules = {
        ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x200, .footprint = 0x200,
                   .payload = Bytes(0x200, 0x11)},
        ModulePlan{.offset = 0x2000, .id = 0x4C00, .method = 5, .expanded = 3000, .footprint = 0x1000,
                   .payload = lh5_payload(data)},
        ModulePlan{.offset = 0x8000, .id = 0x5200, .method = 5, .expanded = 3000, .footprint = 0x8000,
                   .payload = lh5_payload(data)},
    };
    return plan;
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
        const rom::ChainWalk walk = rom::walk_chain(im.reader(), rom::address_mask_for(kSize));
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
        const rom::ChainWalk walk = rom::walk_chain(im.reader(), rom::address_mask_for(kSize));
        ASSERT_EQ(walk.entries.size(), 3u);
        const rom::ChainEntry& e = walk.entries[c.module];
        EXPECT_EQ(rom::check_module(im.reader(), e.pos, e.header).value_or(""), c.reason);
    }
}

TEST(ChainMap, FootprintsReachingOverAHeaderOrTheControlBlock) {
    RomPlan plan = three_modules();
    plan.modules[1].footprint = 0x6000 - 27 + 1;  // one byte into the header at 0x8000
    plan.modules[2].footprint = kControl - 0x8000;  // up to the control block's first byte
    ImageFile im(make_rom(plan));
    rom::ChainWalk walk = rom::walk_chain(im.reader(), rom::address_mask_for(kSize));
    EXPECT_EQ(rom::footprint_overlap(walk, 0), std::nullopt);
    EXPECT_EQ(rom::footprint_overlap(walk, 1).value_or(""), "footprint reaches over the header at 0x8000");
    EXPECT_EQ(rom::footprint_overlap(walk, 2).value_or(""), "footprint reaches over the control block at 0x3E000");
    walk.entries[1].header.footprint -= 1;  // ends right before the next header
    EXPECT_EQ(rom::footprint_overlap(walk, 1), std::nullopt);
}

TEST(ExpandPayload, GivesTheDataOrSaysWhyNot) {
    ImageFile image(make_rom(three_modules()));
    const auto walk = rom::walk_chain(image.reader(), rom::address_mask_for(kSize));
    EXPECT_EQ(rom::expand_payload(image.reader(), walk.entries[0].pos, walk.entries[0].header), Bytes(0x200, 0x11));
    EXPECT_EQ(rom::expand_payload(image.reader(), walk.entries[1].pos, walk.entries[1].header), text(3000));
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
            rom::expand_payload(image.reader(), walk.entries[1].pos, h);
            ADD_FAILURE() << c.detail;
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Decompression error");
            EXPECT_EQ(f.code(), ExitCode::Decompression);
            EXPECT_NE(f.detail().find(c.detail), std::string::npos) << f.detail();
        }
    }
}

// The new image of replacing the logo module of `image` (by default
// three_modules()) with the blank logo, and what the checks are given.
struct Replacement {
    ImageFile input;
    rom::ModuleLookup module;
    rom::ModuleHeader header;
    Bytes payload{rom::dark_payload.begin(), rom::dark_payload.end()};
    Bytes blank;
    Bytes output;

    explicit Replacement(Bytes image = make_rom(three_modules())) : input(std::move(image)) {
        module = rom::find_module(input.reader(), rom::address_mask_for(kSize), rom::ModuleKind::Logo);
        header = rom::replacement_header(module, kSize, {111, rom::dark_expanded_size});
        MemorySource payload_source(payload, "DROVWORK.TMP");
        VectorSink sink;
        rom::write_patched_rom(input.reader(), payload_source, sink, module.module_pos, header);
        output = sink.bytes;
        blank.assign(rom::dark_expanded_size, 0);
        const std::uint8_t head[] = {'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F, 0x80, 0x02, 0xE0, 0x01};
        std::copy(std::begin(head), std::end(head), blank.begin());
    }

    // Runs every check on `image`; the failure's detail, or "" when all hold.
    std::string check(const Bytes& image) {
        ImageFile out(image, "out.rom");
        MemorySource data(blank, "blank logo");
        try {
            ops::verify_replacement(input.reader(), out.reader(), rom::address_mask_for(kSize), module, header, data);
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Verification of the new image failed");
            EXPECT_EQ(f.code(), ExitCode::Verification);
            return f.detail();
        }
        return "";
    }
};

TEST(VerifyReplacement, ASoundImagePassesAndOneWrongByteAnywhereIsFound) {
    Replacement r;
    ASSERT_EQ(r.check(r.output), "");
    struct Case {
        const char* what;
        std::uint32_t pos;
        std::string detail;
    };
    const Case cases[] = {
        {"control block pointer", kControl + 119, "the image outside the module differs at 0x3E077"},
        {"header of the module before", 0x1000 + 20, "the image outside the module differs at 0x1014"},
        {"header of the module after", 0x8000 + 9, "the image outside the module differs at 0x8009"},
        {"the new header", 0x2000 + 15, "module chain: the header at 0x2000 differs"},
        {"the new payload's stream", 0x2000 + 27 + 40, "new payload at 0x201B"},
        {"the fill behind the payload", 0x2000 + 27 + 111 + 5, "fill behind the new payload: the byte at 0x208F is not 0xFF"},
        {"a byte before the module", 0x0800, "the image outside the module differs at 0x800"},
        {"a byte behind the module", 0x3020, "the image outside the module differs at 0x3020"},
        {"the last byte", kSize - 1, "the image outside the module differs at 0x3FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = r.output;
        bad[c.pos] ^= 0x40;
        const std::string detail = r.check(bad);
        EXPECT_EQ(detail.rfind(c.detail, 0), 0u) << detail;
    }
}

TEST(VerifyReplacement, PayloadThatDecodesToOtherDataIsFound) {
    Replacement r;
    r.blank[5000] = 1;  // what should have been compressed
    EXPECT_EQ(r.check(r.output), "new payload at 0x201B: the decoded data differs at 0x1388");
}

TEST(VerifyReplacement, RealLayoutsThatBreakTheChain) {
    // A control block inside the footprint of the module replaced, and a
    // footprint that reaches over the next module's header: writing the
    // module's fill destroys them. A block with a zero pointer in the
    // footprint hides a signature behind it from the search: overwriting it
    // moves the start of the chain. So does a signature in front of the
    // module whose pointer bytes are the header's Expanded field, 0 before.
    struct Case {
        const char* what;
        std::function<void(RomPlan&)> change;
        std::string detail;
        std::function<void(Bytes&)> edit = nullptr;
    };
    const Case cases[] = {
        {"control block inside the logo's footprint",
         [](RomPlan& p) {
             p.control_block = 0x2800;
             p.modules[1].footprint = 0x1000;
         },
         "module chain: the control block is at "},
        {"logo footprint over the VGA BIOS header", [](RomPlan& p) { p.modules[1].footprint = 0x6000; },
         "module chain: the header at 0x8000 differs"},
        {"zero-pointer block in the footprint hiding a signature behind it", [](RomPlan&) {},
         "module chain: the control block is at 0x3020 instead of ",
         [](Bytes& image) {
             put_control_block(image, 0x2FC0, 0);
             put_control_block(image, 0x3020, 0xFFFF1000);
         }},
        {"zero-pointer block whose pointer is the new header's Expanded field",
         [](RomPlan& p) { p.modules[1].expanded = 0; }, "module chain: the control block is at 0x1F98 instead of ",
         [](Bytes& image) {
             const char signature[] = "BDORIZ";
             std::copy(signature, signature + 6, image.begin() + 0x2000 + 15 - 119);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RomPlan plan = three_modules();
        c.change(plan);
        Bytes image = make_rom(plan);
        if (c.edit) c.edit(image);
        Replacement r(std::move(image));
        ImageFile output(r.output, "out.rom");
        const std::uint32_t mask = rom::address_mask_for(kSize);
        try {
            ops::verify_chain(r.input.reader(), output.reader(), mask, r.module.control, r.module.module_pos,
                              r.module.module_pos + 27 + r.header.footprint,
                              rom::ChainEntry{r.module.module_pos, r.header});
            ADD_FAILURE() << "a broken chain passed";
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.code(), ExitCode::Verification);
            EXPECT_EQ(f.detail().rfind(c.detail, 0), 0u) << f.detail();
        }
    }
}

}  // namespace
}  // namespace zozo::test
