// The functions that read an image: INFO, GETLOGO and GETVGA.

#include <cstdio>
#include <string>

#include "cli/file_io.hpp"
#include "cli/functions.hpp"
#include "cli/listing.hpp"
#include "cli/preview.hpp"
#include "cli/run.hpp"
#include "core/failure.hpp"
#include "core/verify.hpp"
#include "logo/bmp.hpp"
#include "logo/pgx.hpp"
#include "rom/chain.hpp"
#include "rom/module_chain.hpp"
#include "rom/payload.hpp"
#include "usercode/area.hpp"

namespace zozo::cli {

namespace {

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
    return buf;
}

// Looks up the module of `kind` as DARK, LOGO and VGA do ("Old:" with -v)
// and returns its data.
std::vector<std::uint8_t> module_data(Run& run, rom::ModuleKind kind) {
    WorkFiles& f = run.files;
    FileImage rom_file(f.rom_in, *f.rom_name);
    ImageReader rom(rom_file, f.rom_size);
    const rom::ModuleLookup module = rom::find_module(rom, f.address_mask, kind);
    if (run.verbose()) {
        print_module_heading(run.console);
        print_module_line(run.console, "Old:", module.current_header);
    }
    return rom::expand_payload(rom, module.module_pos, module.current_header);
}

// Writes `bytes` as the output and reads them back before they are put in place.
void write_output(Run& run, const std::vector<std::uint8_t>& bytes) {
    platform::Stream& out = run.files.out.stream();
    checked_write(out, bytes.data(), bytes.size());
    const auto size = static_cast<std::uint32_t>(bytes.size());
    WrittenImage written(out, size);
    MemoryImage expected_file(bytes, "expected output");
    ImageReader expected(expected_file, size);
    require_same_bytes(expected, written.reader, 0, size, "the written file");
}

// The usercode section of INFO: the area as USER lists it, or why there is
// none. It never decides the exit code.
void print_usercode_section(Run& run, ImageReader& rom) {
    try {
        const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
        run.console.print("\nUsercode area at %s:\n", hex(area.area_start).c_str());
        try {
            print_usercode_area(run.console, area,
                                run.verbose() ? UsercodeListing::dumps_and_lines : UsercodeListing::lines);
        } catch (const Failure& f) {
            run.console.print("\nThe usercode area is not sound: %s\n", f.message().c_str());
        }
    } catch (const Failure& f) {
        if (f.code() == ExitCode::RomContent) {
            run.console.print("\nNo usercode area.\n");
        } else {
            run.console.print("\nThe usercode area cannot be searched: %s\n",
                              f.detail().empty() ? f.message().c_str() : f.detail().c_str());
        }
    }
}

}  // namespace

void run_info(Run& run) {
    WorkFiles& f = run.files;
    FileImage rom_file(f.rom_in, *f.rom_name);
    ImageReader rom(rom_file, f.rom_size);
    const platform::Console& console = run.console;
    console.print("\nROM file: %u bytes (%s)\n", static_cast<unsigned>(f.rom_size), hex(f.rom_size).c_str());

    const rom::ChainWalk walk = rom::walk_chain(rom, f.address_mask);
    if (!walk.control) {
        console.print("\nNo control block with a first module.\n");
        print_usercode_section(run, rom);
        throw Failure("BIOS ROM contains no module chain", ExitCode::RomContent);
    }
    const std::uint32_t first = walk.control->block.first_module;
    console.print("Control block at %s, first module pointer %08X (offset %s)\n",
                  hex(walk.control->offset).c_str(), static_cast<unsigned>(first),
                  hex(first & f.address_mask).c_str());

    std::size_t failed = 0;
    if (walk.entries.empty() && walk.end == rom::ChainEnd::past_end) {
        console.print("The first module pointer points past the end of the file.\n");
        ++failed;
    }
    if (!walk.entries.empty()) print_chain_heading(console);
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
        const rom::ChainEntry& e = walk.entries[i];
        std::optional<std::string> reason = rom::check_module(rom, e.pos, e.header);
        if (!reason) reason = rom::footprint_overlap(walk, i);
        if (!reason && i + 1 == walk.entries.size()) {
            if (walk.end == rom::ChainEnd::past_end) reason = "link past the end";
            if (walk.end == rom::ChainEnd::loop) reason = "chain loops back to " + hex(walk.end_pointer);
        }
        if (reason) ++failed;
        print_chain_line(console, e.pos, e.header, rom::module_type_name(e.header), reason.value_or("ok"));
    }
    print_usercode_section(run, rom);
    if (failed > 0) {
        throw Failure("BIOS ROM contains modules that fail their check", ExitCode::Verification,
                      std::to_string(failed) + " of " + std::to_string(walk.entries.size()) +
                          " modules fail their check");
    }
}

void run_get_logo(Run& run) {
    const std::vector<std::uint8_t> data = module_data(run, rom::ModuleKind::Logo);
    const logo::PgxImage picture = logo::decode_pgx(data);
    write_output(run, logo::encode_bmp(picture));
    const CommandOptions& o = run.cl.options;
    if (o.preview && !run.cl.has(Batch)) preview_logo(picture, run.console, run.wait_key);
    run.console.print("\nLogo %u x %u at left %u, top %u: LOGO ... -lx%u -ly%u%s\n", unsigned{picture.width},
                      unsigned{picture.height}, unsigned{picture.left}, unsigned{picture.top},
                      unsigned{picture.left}, unsigned{picture.top}, picture.palette ? " -lp" : "");
}

void run_get_vga(Run& run) { write_output(run, module_data(run, rom::ModuleKind::Vga)); }

}  // namespace zozo::cli
