// DARK and VGA on an arbitrary ROM image through the operations, on memory,
// and INFO's map of it. The choice of module, every failure's exit code and
// every output are compared with the reference model: a run that would write
// over another structure than the module it replaces must fail before it
// writes; a written image differs from the ROM only inside that module's
// footprint, its chain is the ROM's and it has the ROM's usercode area. INFO's
// lines that overlap something are those the model finds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/image_reader.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/reference_model.hpp"
#include "lh5/compress.hpp"
#include "logo/blank_logo.hpp"
#include "ops/failures.hpp"
#include "ops/operations.hpp"
#include "ops/staging.hpp"
#include "ops/text.hpp"
#include "rom/payload.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;
namespace model = test::model;

// A stand-in VGA BIOS: an option ROM header, some code-like bytes and a run.
Bytes make_vga_bios() {
    Bytes v(1536, 0);
    v[0] = 0x55;
    v[1] = 0xAA;
    v[2] = 3;
    std::uint32_t x = 7;
    for (std::size_t i = 3; i < 1024; ++i) {
        x = x * 1103515245u + 12345u;
        v[i] = static_cast<std::uint8_t>(i % 16 < 10 ? x >> 24 : i);
    }
    return v;
}

struct Fixture {
    Bytes vga = make_vga_bios();
    Bytes vga_payload;
    Bytes dark{logo::blank_logo_payload.begin(), logo::blank_logo_payload.end()};
    lh5::Compressor compressor;

    Fixture() {
        MemorySource source(vga, "data");
        VectorSink sink;
        lh5::Compressor().compress(source, sink);
        vga_payload = std::move(sink.bytes);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// What the model says DARK (`kind` 'L') or VGA ('R') ends with: the exit
// code, and for 0 the image.
struct Expected {
    int code = 0;
    std::uint32_t pos = 0;
    Bytes image;
};

Expected expected_replacement(const Bytes& image, std::uint8_t kind, const Bytes& payload, std::uint32_t expanded) {
    const model::ModuleChoice choice = model::choose_module(image, kind);
    if (choice.outcome != model::Outcome::Ok) return {static_cast<int>(choice.outcome), 0, {}};
    if (!model::payload_fits(image, choice.pos, 0)) return {6, choice.pos, {}};  // the module reaches past the end
    if (model::replace_overwrites(image, choice.pos)) return {8, choice.pos, {}};
    if (!model::payload_fits(image, choice.pos, payload.size())) return {6, choice.pos, {}};
    return {0, choice.pos, model::replaced_module(image, choice.pos, expanded, payload)};
}

void replace(const Bytes& image, rom::ModuleKind kind) {
    Fixture& f = fixture();
    const bool vga = kind == rom::ModuleKind::Vga;
    const Expected expected = expected_replacement(image, static_cast<std::uint8_t>(kind), vga ? f.vga_payload : f.dark,
                                                   vga ? static_cast<std::uint32_t>(f.vga.size()) : logo::blank_logo_size);

    MemorySource rom(image, "rom.bin");
    MemorySource second(f.vga, "vga.bin");
    ops::MemoryStaging staging;
    ops::MemoryOutput output("out.rom");
    ops::Progress quiet;
    const ops::Request request{rom, vga ? &second : nullptr, &output, &staging, &f.compressor, {}};
    std::optional<ops::ModuleChange> change;
    std::optional<ops::Report> failure;
    try {
        change = vga ? ops::vga(request, quiet) : ops::dark(request, quiet);
    } catch (...) {
        failure = ops::report(std::current_exception());
    }

    if (expected.code != 0) {
        check(failure.has_value(), "a run the model refuses went ahead");
        check(static_cast<int>(failure->code) == expected.code, "the run failed with another exit code than the model's");
        // A refusal for another structure comes before the output is written.
        if (expected.code == 8) check(output.bytes().empty(), "a run that would overwrite another structure wrote");
        return;
    }
    // The new image is the model's; the check of it refuses it only where
    // the new bytes move the start of the chain or make a usercode area
    // that the search would find first.
    const Bytes& out = expected.image;
    const std::uint64_t end = std::uint64_t{expected.pos} + 27 + model::le32(image, expected.pos + 23);
    const model::AreaHeader area = model::find_area_header(image);
    const bool control_moved = model::find_control(out).offset != model::find_control(image).offset;
    const bool area_made = model::area_header_in(out, expected.pos, end,
                                                 area.outcome == model::Outcome::Ok ? area.start : image.size());
    if (failure) {
        check(failure->code == ops::ExitCode::Verification, "a run the model takes failed other than by its check");
        check(control_moved || area_made, "a sound new image failed its check");
        return;
    }
    check(!control_moved, "a new image whose chain starts at another control block passed its check");
    check(!area_made, "a new image with a usercode area before the ROM's passed its check");
    check(output.bytes() == out, "the output differs from the ROM with the module replaced");
    check(change->changed.from == expected.pos && change->changed.to == end, "the change names other bytes");
    for (std::size_t i = 0; i < image.size(); ++i)
        check((i >= expected.pos && i < end) || out[i] == image[i], "a byte outside the module changed");
    check(model::chain_positions(out) == model::chain_positions(image), "the new image's chain differs");
    const model::AreaHeader after = model::find_area_header(out);
    if (area.outcome == model::Outcome::Ok)
        check(after.outcome == model::Outcome::Ok && after.start == area.start, "the new image's area moved");
}

// INFO's map: every line's check in words, the lines that overlap something
// the model's, and how INFO ends.
void map(const Bytes& image) {
    MemorySource rom(image, "rom.bin");
    ops::Progress quiet;
    const ops::ImageMap map = ops::info({rom, nullptr, nullptr, nullptr, nullptr, {}}, quiet);
    ops::print_image_map(fuzz::null_text(), map, true);
    if (map.search_failure()) {
        check(ops::report(map.outcome).code == ops::ExitCode::FileIo, "the control block search failed otherwise");
        return;
    }
    const model::LineFlags flags = model::overlapping_lines(image);
    const std::size_t modules = map.chain().positions.size();
    check(modules == flags.modules.size(), "the map's chain differs from the model's");
    for (std::size_t i = 0; i < modules; ++i)
        check((map.module_overlap(i) != nullptr) == flags.modules[i], "a module's overlap differs from the model's");
    const std::size_t descriptors = map.usercode() ? map.usercode()->count : 0;
    check(descriptors == flags.usercode.size(), "the map's usercode area differs from the model's");
    for (std::size_t j = 0; j < descriptors; ++j)
        check((map.usercode_overlap(j) != nullptr) == flags.usercode[j], "a descriptor's overlap differs from the model's");
    const std::size_t failed = map.failed + map.failed_descriptors;
    if (!map.outcome) check(failed == 0 && map.undecoded == 0, "INFO ends well with a failed line");
    else if (map.chain().control) check(ops::report(map.outcome).code == ops::ExitCode::Verification, "INFO ends otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes image(data, data + size);
    replace(image, rom::ModuleKind::Logo);
    replace(image, rom::ModuleKind::Vga);
    map(image);
    return 0;
}
