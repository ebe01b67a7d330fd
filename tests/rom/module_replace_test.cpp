#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "lh5/compress.hpp"
#include "lh5/decoder.hpp"
#include "logo/blank_logo.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/replace.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

// The blank logo: a 640 x 480 PGX without palette, colour byte 0x0F, all planes zero.
std::vector<std::uint8_t> blank_pgx() {
    // The size has to equal rom::dark_expanded_size. Bytes not set below stay zero.
    std::vector<std::uint8_t> pgx(153618, 0);
    const std::uint8_t head[] = {0x50, 0x47, 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F};
    std::copy(std::begin(head), std::end(head), pgx.begin());
    put_u16le(&pgx[10], 640);
    put_u16le(&pgx[12], 480);
    return pgx;
}

TEST(DarkPayload, ExpandsToTheBlankLogoAndIsWhatTheCompressorMakesOfIt) {
    const std::vector<std::uint8_t> payload(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());
    ASSERT_EQ(payload.size(), 111u);
    EXPECT_EQ(get_u32le(payload.data()), logo::blank_logo_size);
    EXPECT_EQ(lh5::decode_payload(payload), blank_pgx());

    const std::vector<std::uint8_t> pgx = blank_pgx();
    MemorySource source(pgx, "data");
    VectorSink sink;
    lh5::Compressor().compress(source, sink);
    EXPECT_EQ(sink.bytes, payload);
}

TEST(ModuleReplacement, HeaderGetsTheNewSizesAndTheImageTheNewPayload) {
    RomPlan plan;
    plan.size = 0x40000;
    plan.control_block = 0x3E000;
    ModulePlan logo;
    logo.offset = 0x10000;
    logo.id = 0x4C00;
    logo.method = 0;
    logo.expanded = 0x20;
    logo.payload.assign(0x20, 0xAB);
    logo.footprint = 0x200;
    plan.modules = {logo};
    const std::vector<std::uint8_t> rom = make_rom(plan);
    MemorySource rom_source(rom, "rom.bin");
    ImageReader reader(rom_source, static_cast<std::uint32_t>(rom.size()));
    const rom::ModuleLookup module = rom::find_module(rom::Image(reader, 0x3FFFF), rom::ModuleKind::Logo);

    const std::vector<std::uint8_t> payload(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());
    const rom::ModuleHeader header = rom::replacement_header(module, 0x40000, {111, logo::blank_logo_size});
    EXPECT_EQ(header.method, 5);
    EXPECT_EQ(header.expanded, 153618u);
    EXPECT_EQ(header.compressed, 111u);
    EXPECT_EQ(header.footprint, 0x200u);
    EXPECT_EQ(header.link, module.current_header.link);

    MemorySource payload_source(payload, "DROVWORK.TMP");
    VectorSink out;
    rom::write_patched_rom(reader, payload_source, out, module.module_pos, header);
    EXPECT_EQ(first_difference(out.bytes, expected_replacement(rom, 0x10000, logo::blank_logo_size, payload)), "");

    // A payload larger than the footprint, or a footprint past the end of
    // the ROM, does not fit.
    // The detail gives the sizes.
    const struct {
        std::uint32_t size, footprint;
        const char* detail;
    } too_large[] = {
        {0x201, 0x200, "The compressed payload needs 513 bytes, 512 available in the module's footprint: 1 over"},
        {111, 0x30000 - 27 + 1,
         "The module needs 196609 bytes (27 + footprint 196582) from offset 0x10000, 196608 available up to the end "
         "of the ROM: 1 over"},
        {0x40000, 0x30000,
         "The module needs 196635 bytes (27 + footprint 196608) from offset 0x10000, 196608 available up to the end "
         "of the ROM: 27 over"},
    };
    for (const auto& c : too_large) {
        rom::ModuleLookup m = module;
        m.current_header.footprint = c.footprint;
        try {
            rom::replacement_header(m, 0x40000, {c.size, 1});
            ADD_FAILURE() << "no failure for " << c.size << " in " << c.footprint;
        } catch (const zozo::Error&) {
            const test::Failure f = test::current_failure();
            EXPECT_EQ(f.message(), "Out of ROM space");
            EXPECT_EQ(f.code(), ExitCode::InvalidInput);
            EXPECT_EQ(f.detail(), c.detail);
        }
    }
    // A payload source that yields less than Compress is its file error.
    MemorySource short_source(std::span<const std::uint8_t>(payload).first(100), "DROVWORK.TMP");
    VectorSink cut;
    try {
        rom::write_patched_rom(reader, short_source, cut, module.module_pos, header);
        ADD_FAILURE() << "the missing payload bytes went unnoticed";
    } catch (const zozo::Error&) {
        const test::Failure f = test::current_failure();
        EXPECT_EQ(f.file_name(), "DROVWORK.TMP");
        EXPECT_EQ(f.code(), ExitCode::FileIo);
    }
}

}  // namespace
}  // namespace zozo::test
