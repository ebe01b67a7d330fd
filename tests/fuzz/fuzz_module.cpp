// Module lookup and replacement on an arbitrary ROM image, as DARK and VGA
// run them: find_module, the new payload in the TMP work file,
// write_patched_rom. The choice of module and every failure's exit code are
// compared with the reference model; every output must be the ROM with only
// the chosen module rewritten.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/work_files.hpp"
#include "core/failure.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/reference_model.hpp"
#include "lh5/compress.hpp"
#include "platform/files.hpp"
#include "platform/stream.hpp"
#include "rom/module_chain.hpp"
#include "rom/module_payload.hpp"
#include "rom/module_replace.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;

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
    std::string rom_path = fuzz::scratch_path("rom.bin");
    std::string vga_path = fuzz::scratch_path("vga.bin");
    std::string out_path = fuzz::scratch_path("out.bin");
    std::string tmp_path = fuzz::scratch_path("DROVWORK.TMP");
    Bytes vga = make_vga_bios();
    Bytes vga_payload;
    Bytes dark{rom::dark_payload.begin(), rom::dark_payload.end()};

    Fixture() {
        fuzz::write_bytes(vga_path, vga);
        lh5::MemorySource source(vga);
        lh5::VectorSink sink;
        lh5::compress_payload(source, sink);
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

    platform::Stream rom, tmp, out, vga_in;
    check(rom.open_read(f.rom_path, "rom.bin"), "open the ROM");
    check(platform::create_work_file(tmp, f.tmp_path, "DROVWORK.TMP"), "create the TMP work file");
    check(platform::create_work_file(out, f.out_path, "out.bin"), "create the output");

    bool found = false;
    std::uint32_t pos = 0;
    rom::NewPayload payload;
    try {
        rom::ModuleLookup lookup = rom::find_module(rom, size, cli::address_mask_for(size), kind,
                                                    fuzz::null_console(), true);
        found = true;
        pos = lookup.module_pos;
        check(model.outcome == test::model::Outcome::Ok, "a module was found where the model finds none");
        check(model.pos == pos, "a different module than the model's was chosen");
        check(lookup.current_header.type() == static_cast<std::uint8_t>(kind), "module of the wrong type");

        if (vga) {
            check(vga_in.open_read(f.vga_path, "vga.bin"), "open the VGA BIOS");
            payload.payload_size = rom::compress_into_tmp(vga_in, tmp, lookup.current_header);
            payload.expanded_size = static_cast<std::uint32_t>(f.vga.size());
        } else {
            payload = rom::prepare_dark_payload(tmp, lookup.current_header);
        }
        check(lookup.current_header.method == rom::method_lh5, "the new payload's method is not 5");
        rom::write_patched_rom(rom, size, out, tmp, pos, lookup.current_header, payload, fuzz::null_console(),
                               true);
    } catch (const Failure& failure) {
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
    check(out.close(), "close the output");

    const Bytes& new_payload = vga ? f.vga_payload : f.dark;
    check(payload.payload_size == new_payload.size(), "payload size");
    const Bytes expected = test::model::replaced_module(image, pos, payload.expanded_size, new_payload);
    const Bytes written = fuzz::read_bytes(f.out_path);
    check(written.size() == image.size(), "the output's length differs from the ROM's");
    check(written == expected, "the output differs from the ROM with the module replaced");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Fixture& f = fixture();
    const Bytes image(data, data + size);
    fuzz::write_bytes(f.rom_path, image);
    replace(image, rom::ModuleKind::Logo);
    replace(image, rom::ModuleKind::Vga);
    return 0;
}
