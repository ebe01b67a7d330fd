// Module lookup and replacement on an arbitrary ROM image, as DARK and VGA
// run them: find_module, replacement_header and write_patched_rom with the
// blank logo or a compressed VGA BIOS as the new payload. The choice of module and every failure's exit code are
// compared with the reference model; every output must be the ROM with only
// the chosen module rewritten.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/reference_model.hpp"
#include "lh5/compress.hpp"
#include "logo/pgx.hpp"
#include "logo/blank_logo.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/payload.hpp"
#include "rom/replace.hpp"
#include "ops/verify.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;
using test::ExitCode;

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
    Bytes blank_logo = logo::blank_logo();

    Fixture() {
        MemorySource source(vga, "data");
        VectorSink sink;
        lh5::Compressor().compress(source, sink);
        vga_payload = std::move(sink.bytes);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void replace(const Bytes& image, rom::ModuleKind kind) {
    const Fixture& f = fixture();
    const auto size = static_cast<std::uint32_t>(image.size());
    const bool vga = kind == rom::ModuleKind::Vga;
    const test::model::ModuleChoice model = test::model::choose_module(image, static_cast<std::uint8_t>(kind));

    MemorySource rom_source(image, "rom.bin");
    ImageReader rom(rom_source, size);
    const Bytes& new_payload = vga ? f.vga_payload : f.dark;
    MemorySource payload_source(new_payload, "DROVWORK.TMP");
    VectorSink out;

    bool found = false;
    std::uint32_t pos = 0;
    rom::ModuleLookup chosen;
    rom::NewPayload payload;
    payload.payload_size = static_cast<std::uint32_t>(new_payload.size());
    payload.expanded_size = vga ? static_cast<std::uint32_t>(f.vga.size()) : logo::blank_logo_size;
    try {
        const rom::ModuleLookup lookup = rom::find_module(rom::Image(rom), kind);
        found = true;
        pos = lookup.module_pos;
        chosen = lookup;
        check(model.outcome == test::model::Outcome::Ok, "a module was found where the model finds none");
        check(model.pos == pos, "a different module than the model's was chosen");
        check(lookup.current_header.type() == static_cast<std::uint8_t>(kind), "module of the wrong type");

        const rom::ModuleHeader header = rom::replacement_header(lookup, size, payload);
        check(header.method == rom::method_lh5, "the new payload's method is not 5");
        rom::write_patched_rom(rom, payload_source, out, pos, header);
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        const int code = static_cast<int>(failure.code());
        if (!found) {
            check(model.outcome != test::model::Outcome::Ok, "the model finds a module the lookup missed");
            check(code == static_cast<int>(model.outcome), "the lookup failed with another exit code than the model's");
            return;
        }
        check(failure.code() == ExitCode::InvalidInput && failure.message() == "Out of ROM space",
              "replacing a found module failed other than by lack of room");
        check(!test::model::payload_fits(image, pos, payload.payload_size), "a payload that fits was refused");
        return;
    }
    check(test::model::payload_fits(image, pos, payload.payload_size), "a payload that does not fit was written");
    const Bytes expected = test::model::replaced_module(image, pos, payload.expanded_size, new_payload);
    check(out.bytes.size() == image.size(), "the output's length differs from the ROM's");
    check(out.bytes == expected, "the output differs from the ROM with the module replaced");

    // The check of the written image passes unless writing the module
    // destroyed a part of the chain (a header or the control block inside its
    // footprint) or moved the start of the chain (the new bytes make or
    // unmake a control block signature).
    MemorySource output_source(out.bytes, "out.bin");
    ImageReader output(output_source, size);
    const Bytes& data = vga ? f.vga : f.blank_logo;
    MemorySource data_source(data, "data");
    const rom::ModuleHeader header = rom::replacement_header(chosen, size, payload);
    const bool control_moved = test::model::find_control(out.bytes).offset != test::model::find_control(image).offset;
    try {
        ops::verify_replacement(rom::Image(rom), rom::Image(output), chosen, header, data_source);
        check(!control_moved, "a written image whose chain starts at another control block passed its check");
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        check(failure.code() == ExitCode::Verification, "the check failed other than as a verification failure");
        const rom::ChainWalk walk = rom::walk_chain(rom::Image(rom));
        bool overlap = false;
        for (std::size_t i = 0; i < walk.entries.size(); ++i)
            if (walk.entries[i].pos == pos) overlap = !rom::footprint_overlap(walk, i).ok();
        check(overlap || control_moved,
              "a written image failed its check without a header or control block in the module's footprint "
              "or a moved control block");
    }
}

// The map INFO shows: the walk and every module's check on any image.
void map(const Bytes& image) {
    const auto size = static_cast<std::uint32_t>(image.size());
    MemorySource source(image, "rom.bin");
    ImageReader rom(source, size);
    try {
        const rom::ChainWalk walk = rom::walk_chain(rom::Image(rom));
        for (std::size_t i = 0; i < walk.entries.size(); ++i) {
            const rom::ChainEntry& e = walk.entries[i];
            const rom::ModuleCheck payload = rom::check_payload(rom::Image(rom), e.pos, e.header);
            rom::footprint_overlap(walk, i);
            if (payload.ok()) {
                const Bytes data = rom::expand_payload(rom::Image(rom), e.pos, e.header);
                check(data.size() == e.header.expanded, "a sound module expands to another length");
            }
        }
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        check(failure.code() == ExitCode::FileIo || failure.code() == ExitCode::Decompression,
              "the map failed other than by a read past the end or a payload past 16 MiB");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes image(data, data + size);
    replace(image, rom::ModuleKind::Logo);
    replace(image, rom::ModuleKind::Vga);
    map(image);
    return 0;
}
