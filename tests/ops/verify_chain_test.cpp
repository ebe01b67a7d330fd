// The check of an image a module was replaced in.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "logo/blank_logo.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/replace.hpp"
#include "rom/rom_fixture.hpp"
#include "support/lh5_payload.hpp"
#include "support/memory_image.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

constexpr std::uint32_t kSize = 0x40000;
constexpr std::uint32_t kControl = 0x3E000;

using Bytes = std::vector<std::uint8_t>;

// The new image of replacing the logo module of `image` (by default
// three_modules()) with the blank logo, and what the checks are given.
struct Replacement {
    ImageFile input;
    rom::ModuleLookup module;
    rom::ModuleHeader header;
    Bytes payload{logo::blank_logo_payload.begin(), logo::blank_logo_payload.end()};
    Bytes blank;
    Bytes output;

    explicit Replacement(Bytes image = make_rom(three_modules())) : input(std::move(image)) {
        module = rom::find_module(rom::Image(input.reader()), rom::ModuleKind::Logo);
        header = rom::replacement_header(module, kSize, {111, logo::blank_logo_size});
        MemorySource payload_source(payload, "DROVWORK.TMP");
        VectorSink sink;
        rom::write_patched_rom(input.reader(), payload_source, sink, module.module_pos, header);
        output = sink.bytes;
        blank.assign(logo::blank_logo_size, 0);
        const std::uint8_t head[] = {'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F, 0x80, 0x02, 0xE0, 0x01};
        std::copy(std::begin(head), std::end(head), blank.begin());
    }

    // Runs every check on `image`; the failure's detail, or "" when all hold.
    std::string check(const Bytes& image) {
        ImageFile out(image, "out.rom");
        MemorySource data(blank, "blank logo");
        try {
            ops::verify_replacement(rom::Image(input.reader()), rom::Image(out.reader()), module, header, data);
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
        try {
            ops::verify_chain(rom::Image(r.input.reader()), rom::Image(output.reader()), r.module.control,
                              r.module.module_pos,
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
