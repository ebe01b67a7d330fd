// The owner map on images in memory, through the operations: what INFO says
// of each line where structures overlap, and which writes are refused before
// anything is written (and in which words), on layouts made from the sample
// ROM; the written images of the runs that go ahead change nothing outside
// the structure they change. Then INFO's decoding budget.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "lh5/compress.hpp"
#include "ops/failures.hpp"
#include "ops/functions.hpp"
#include "ops/operations.hpp"
#include "ops/staging.hpp"
#include "ops/text.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/sample_layouts.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Builds ROM images in memory whose modules, usercode area and control block overlap in chosen
// ways, and compares what the operations say and do with texts written out by hand. Each layout
// goes through INFO first, whose map gives a verdict for each line and an overall outcome, and
// then, unchanged, through each write operation on its own. A write must either keep within the
// byte ranges it reports or fail with nothing in its output. The last test leaves overlaps aside
// and checks where INFO stops decoding and how it reports that.
Bytes sample() { return sample_rom(); }
// The expected texts below depend on both values. A module at offset 0x400 is reported at 0x28400,
// which puts the area at 0x28000, and one at kSpace - 0x50 is reported at 0x2FFB0, which makes the
// area 0x8000 bytes long. If the sample layout moves, those texts must move with it.
constexpr std::uint32_t kArea = kSampleArea;
constexpr std::uint32_t kSpace = kSampleSpace;

Bytes vga_bios() {
    Bytes vga = few_valued_bytes(0x6000, 3);
    // 0x55 0xAA is the signature that opens a PC option ROM; the bytes after it only have to be
    // compressible filler.
    vga[0] = 0x55, vga[1] = 0xAA;
    return vga;
}

// One operation on memory: its result, or the failure's report, and the
// image written.
struct OpRun {
    // Empty when the operation threw; `failure` is then filled in instead, so a test can tell the
    // two endings apart without catching anything itself.
    std::optional<ops::Result> result;
    ops::Report failure;
    Bytes output;
};

// Runs the operation through its table row and turns an exception into a report, so that refusals
// can be compared as data. The output is in memory and new for each call, so runs on the same
// image cannot affect each other.
OpRun run(ops::Function function, const Bytes& rom, const std::optional<Bytes>& second = std::nullopt,
        const ops::Options& options = {}) {
    MemorySource rom_source(rom, "rom.bin");
    // Declared outside the `if` because the request carries only a pointer to it, which must stay
    // valid until the operation returns. Without a second input the pointer is null.
    std::optional<MemorySource> second_source;
    if (second) second_source.emplace(*second, "second.bin");
    ops::MemoryStaging staging;
    ops::MemoryOutput output("out.rom");
    lh5::Compressor compressor;
    ops::Progress quiet;
    OpRun r;
    try {
        r.result = ops::row(function).run(
            {rom_source, second_source ? &*second_source : nullptr, &output, &staging, &compressor, options}, quiet);
    } catch (...) {
        r.failure = ops::report(std::current_exception());
    }
    // Copied after the catch, so it is filled on both paths. This is how the tests see whether a
    // refused run had already written something.
    r.output = output.bytes();
    return r;
}

// What INFO says of each line: the lines that are not "ok", by index.
struct Lines {
    // An index that is missing here means the line must read "ok", so a layout lists only its bad
    // lines and an unexpected complaint on another line still fails the test.
    std::map<std::size_t, std::string> modules;
    std::map<std::size_t, std::string> usercode;
};

// Every byte of `out` outside [from, to) ranges is `in`'s.
std::string outside(const Bytes& in, const Bytes& out, const std::vector<ops::ByteRange>& changed) {
    // Checked first because the loop below indexes both images by the size of `in`.
    if (in.size() != out.size()) return "the sizes differ";
    for (std::size_t i = 0; i < in.size(); ++i) {
        bool inside = false;
        // Ranges are half open: for 0x100 to 0x200, byte 0x1FF may change and byte 0x200 may not.
        // Ranges may overlap or come in any order, since one match is enough.
        for (const auto& r : changed) inside = inside || (i >= r.from && i < r.to);
        if (!inside && in[i] != out[i]) return "byte 0x" + hex_position(i).substr(2) + " changed";
    }
    return "";
}

// INFO's lines and the refusals are separate expectations because they need not agree. A footprint
// that reaches over a header is a fault in INFO, yet a write elsewhere in the image can still go
// ahead.
TEST(OwnerMap, WhatOverlapsWhatAndTheWritesRefused) {
    const Bytes bmp = read_file(fs::path(ZOZO_SOURCE_DIR) / "examples" / "logo.bmp");
    struct Layout {
        const char* what;
        Bytes image;
        Lines info;
        // The detail of each write's refusal; "" where the write goes ahead.
        std::string dark, logo, vga, user;
        // DELUSER of the first usercode module: the refusal, "" where it goes
        // ahead, "-" where the layout has no module to remove (or its modules
        // overlap, which the removal's own plan refuses).
        std::string deluser = "-";
    };
    // The expected texts use two verbs. The footprint 0x4000 to 0xE01B "covers" the area at
    // 0x5000, which ends at 0xD000 and lies wholly inside it, but "overlaps" the area at 0x3100,
    // which starts before it. A new layout has to pick the verb the same way.
    const Layout layouts[] = {
        {"the sample", sample(), {}, "", "", "", "", ""},
        {"an area whose free bytes lie over the logo's payload: one module's data ends at 0x401B",
         area_over_logo_payload(),
         {{{2, "footprint reaches over the usercode area at 0x3100"}},
          {{0, "data overlaps the header of the module at 0x4000"}}},
         "the logo module's footprint (0x4000 to 0xE01B) overlaps the usercode area at 0x3100",
         "the logo module's footprint (0x4000 to 0xE01B) overlaps the usercode area at 0x3100", "",
         "the new usercode module (0x401B to 0x441B) overlaps the payload of the module at 0x4000",
         "the usercode data moved down (0x3110 to 0x401B) covers the header of the module at 0x4000"},
        {"the area moved into the logo's fill, at 0x5000: it can be added to",
         area_moved(0x5000),
         {{{2, "footprint reaches over the usercode area at 0x5000"}}, {}},
         "the logo module's footprint (0x4000 to 0xE01B) covers the usercode area at 0x5000",
         "the logo module's footprint (0x4000 to 0xE01B) covers the usercode area at 0x5000", "", "", ""},
        {"the area at 0x14000, over the VGA BIOS module's fill and into the next module's payload, which its "
         "descriptors spoil",
         area_moved(0x14000),
         {{{3, "footprint reaches over the usercode area at 0x14000"}, {4, "LH5 data invalid"}},
          {{0, "descriptor overlaps the payload of the module at 0x18020"},
           {1, "descriptor overlaps the payload of the module at 0x18020"}}},
         "", "", "the VGA BIOS module's footprint (0x10000 to 0x1801B) overlaps the usercode area at 0x14000",
         "the end descriptor's new place (0x1BFA0 to 0x1BFC0) overlaps the payload of the module at 0x18020",
         "the descriptors moved up (0x1BFC0 to 0x1C000) overlaps the payload of the module at 0x18020"},
        {"two usercode modules that overlap",
         with_area(without_area(sample()), kArea, kSpace, {module_at(0x10, 0x800, 'A'), module_at(0x400, 0x800, 'B')}),
         {{}, {{0, "data overlaps the usercode module at 0x28400"}, {1, "data overlaps the usercode module at 0x28010"}}},
         "", "", "", ""},
        {"a usercode module over the control block",
         with_area(without_area(sample()), 0x3D000, 0x2000, {module_at(0xF00, 0x200)}),
         {{}, {{0, "data overlaps the control block at 0x3E000"}}}, "", "", "", "",
         "the usercode data moved down (0x3DF00 to 0x3E100) covers the control block at 0x3E000"},
        {"a usercode module over its own descriptor and the end descriptor",
         with_area(without_area(sample()), kArea, kSpace, {module_at(kSpace - 0x50, 0x40)}),
         {{}, {{0, "descriptor overlaps the usercode module at 0x2FFB0"},
               {1, "descriptor overlaps the usercode module at 0x2FFB0"}}},
         "", "", "", "Out of usercode space", "BIOS ROM contains corrupted usercode area"},
        {"the logo's footprint one byte into the VGA BIOS module's header",
         [] {
             Bytes image = sample();
             // The footprint field stands 23 bytes into the 27-byte header and counts from the
             // header's end. The value is 0xBFE6, and 0x4000 + 27 + 0xBFE6 = 0x10001, so exactly
             // one byte of the next header is covered; one less would only touch it.
             put_u32le(image.data() + 0x4000 + 23, 0x10000 - 0x4000 - 27 + 1);
             return image;
         }(),
         {{{2, "footprint reaches over the header at 0x10000"}}, {}},
         "the logo module's footprint (0x4000 to 0x10001) overlaps the header of the module at 0x10000",
         "the logo module's footprint (0x4000 to 0x10001) overlaps the header of the module at 0x10000", "", ""},
        {"the logo module in the fill of the module before it: the outer one is shown, the logo can be replaced",
         [] {
             Bytes image = sample();
             put_u32le(image.data() + 0x2000 + 23, 0x3000);  // footprint to 0x501B
             return image;
         }(),
         {{{1, "footprint reaches over the header at 0x4000"}}, {}}, "", "", "", ""},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        const OpRun info = run(ops::Function::info, layout.image);
        ASSERT_TRUE(info.result);
        const auto& map = std::get<ops::ImageMap>(*info.result);
        for (std::size_t i = 0; i < map.chain().positions.size(); ++i) {
            const auto it = layout.info.modules.find(i);
            EXPECT_EQ(ops::module_line_check(map, i), it == layout.info.modules.end() ? "ok" : it->second) << i;
        }
        // An ASSERT, because the loop below and the DELUSER case read the area without checking
        // for it again.
        ASSERT_TRUE(map.usercode());
        for (std::size_t j = 0; j < map.usercode()->count; ++j) {
            const auto it = layout.info.usercode.find(j);
            EXPECT_EQ(ops::usercode_line_check(map, j), it == layout.info.usercode.end() ? "ok" : it->second) << j;
        }
        // The outcome is the failure INFO ends with, held in the map instead of thrown, so the map
        // can still be inspected. One bad line of either kind is enough to set it.
        const bool sound = layout.info.modules.empty() && layout.info.usercode.empty();
        EXPECT_EQ(map.outcome == nullptr, sound);

        ops::Options user;
        user.user.exec_type = 1;
        struct Write {
            ops::Function function;
            std::optional<Bytes> second;
            ops::Options options;
            // A reference into the layout, which outlives this list.
            const std::string& refusal;
        };
        // The new usercode module is 0x400 bytes long, and the expected texts rely on that: placed
        // at 0x401B it is named as 0x401B to 0x441B.
        std::vector<Write> writes = {
            {ops::Function::dark, std::nullopt, {}, layout.dark},
            {ops::Function::logo, bmp, {}, layout.logo},
            {ops::Function::vga, vga_bios(), {}, layout.vga},
            {ops::Function::user_add, few_valued_bytes(0x400, 5), user, layout.user},
        };
        ops::Options first_module;
        if (layout.deluser != "-") {
            // The ID is read from the image itself, so this works for whatever name the layout
            // gave its first module.
            first_module.user.id = map.usercode()->entry(0).mod_id;
            writes.push_back({ops::Function::del_user, std::nullopt, first_module, layout.deluser});
        }
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(ops::row(w.function).keyword));
            const OpRun r = run(w.function, layout.image, w.second, w.options);
            if (w.refusal.empty()) {
                ASSERT_TRUE(r.result) << r.failure.detail;
                // Usercode operations report a list of changed ranges and module replacements a
                // single one, which is wrapped here so that both go through the same comparison.
                // Asking for the wrong result type throws and fails the test.
                const std::vector<ops::ByteRange> changed =
                    w.function == ops::Function::user_add   ? std::get<ops::UsercodeChange>(*r.result).changed
                    : w.function == ops::Function::del_user ? std::get<ops::UsercodeRemoval>(*r.result).changed
                                                            : std::vector<ops::ByteRange>{
                                                                  std::get<ops::ModuleChange>(*r.result).changed};
                EXPECT_EQ(outside(layout.image, r.output, changed), "");
            } else if (w.refusal == "Out of usercode space" || w.refusal == "BIOS ROM contains corrupted usercode area") {
                // These two refusals have a message of their own, so the message is compared. The
                // overlap refusals share one general message and differ only in the detail.
                EXPECT_EQ(r.failure.message, w.refusal);
            } else {
                EXPECT_FALSE(r.result);
                EXPECT_EQ(r.failure.message, "Verification of the new image failed");
                EXPECT_EQ(r.failure.code, ops::ExitCode::Verification);
                EXPECT_EQ(r.failure.detail, w.refusal);
                EXPECT_TRUE(r.output.empty()) << "written before the refusal";
            }
        }
    }
}

TEST(OwnerMap, TheOverlapsAreDataAndTheCountingLineCountsBothKinds) {
    // This layout has both kinds of bad line: module 3 for its footprint, module 4 because its
    // payload no longer decodes, and both usercode descriptors for the payload they lie on.
    const OpRun info = run(ops::Function::info, area_moved(0x14000));
    const auto& map = std::get<ops::ImageMap>(*info.result);
    ASSERT_EQ(map.overlaps.size(), 4u);
    const ops::Overlap& first = map.overlaps[0];
    EXPECT_EQ(first.line, 3u);
    EXPECT_EQ(first.part, ops::Overlap::Part::footprint);
    EXPECT_EQ(first.other, ops::RegionKind::area_header);
    EXPECT_EQ(first.other_at, 0x14000u);
    // Lines are numbered separately for each kind, so `line` needs `part` beside it: 3 above is an
    // index into the module chain, while 1 here is the end descriptor in the usercode list.
    const ops::Overlap& last = map.overlaps[3];
    EXPECT_EQ(last.line, 1u);
    EXPECT_EQ(last.part, ops::Overlap::Part::descriptor);
    EXPECT_EQ(last.other, ops::RegionKind::module_payload);
    EXPECT_EQ(last.other_at, 0x18020u);
    // The totals count bad lines, not overlaps. Module 4 has no overlap expected on its line and
    // is still one of the 2 of 5.
    const ops::Report failed = ops::report(map.outcome);
    EXPECT_EQ(failed.message, "BIOS ROM contains modules that fail their check");
    EXPECT_EQ(failed.detail, "2 of 5 modules and 2 of 2 usercode descriptors fail their check");
    EXPECT_EQ(failed.code, ops::ExitCode::Verification);
}

// Modules of 25-byte payloads that each expand to 16 MiB: INFO decodes them
// while what it has decoded stays within 256 MiB (64 times a small image's
// size is less), the others it checks without decoding, and says so.
TEST(OwnerMap, InfoDecodesWithinItsBudgetAndSaysWhatItLeftUndecoded) {
    const Bytes bomb = zero_run_payload(16u << 20);
    // The layout below depends on this size: a 27-byte header and 25 bytes of payload take 52
    // bytes, which fit the 0x40 between modules. A longer payload could run into the next header.
    ASSERT_EQ(bomb.size(), 25u);
    RomPlan plan;
    plan.control_block = 0x3E000;
    for (std::uint32_t i = 0; i < 20; ++i)
        plan.modules.push_back(ModulePlan{.offset = 0x1000 + 0x40 * i, .id = 0x4300, .expanded = 16u << 20,
                                          .footprint = 25, .payload = bomb});
    const OpRun info = run(ops::Function::info, make_rom(plan));
    const auto& map = std::get<ops::ImageMap>(*info.result);
    EXPECT_EQ(map.decode_limit, 256u << 20);
    // 16 payloads of 25 bytes declaring 16 MiB: 256 MiB and 400 bytes.
    EXPECT_EQ(map.undecoded, 4u);
    // Sixteen payloads of 16 MiB reach 256 MiB exactly, and that still counts as within the limit.
    // The first one left out is index 16, at 0x1000 + 0x400 = 0x1400, and indexes 16 to 19 make
    // the four.
    EXPECT_EQ(map.first_undecoded, 0x1000u + 0x40 * 16);
    // Modules left undecoded still read "ok", since nothing was found wrong with them. Only the
    // outcome shows that the check was incomplete, so a caller must not rely on the lines alone.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(ops::module_line_check(map, i), "ok") << i;
    const ops::Report report = ops::report(map.outcome);
    EXPECT_EQ(report.message, "BIOS ROM contains modules that could not be checked");
    EXPECT_EQ(report.detail, "4 of 20 modules were checked without decoding their payloads");
    EXPECT_EQ(report.code, ops::ExitCode::Verification);
    ops::StringText text;
    ops::print_image_map(text, map, false);
    // The search text starts and ends with a line break, so the notice must stand on a line of its
    // own. 268435456 is 256 MiB written out in bytes.
    EXPECT_NE(text.text.find("\nDecoding stopped: the payloads decoded add up to more than 268435456 bytes (64 times "
                             "the ROM's size, at least 256 MiB); the LH5 payloads of 4 modules, from 0x1400 on, were "
                             "not decoded.\n"),
              std::string::npos)
        << text.text;
}

}  // namespace
}  // namespace zozo::test
