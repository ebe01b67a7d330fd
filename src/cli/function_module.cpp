#include "cli/functions.hpp"
#include "cli/run.hpp"
#include "logo/preview.hpp"
#include "rom/module_chain.hpp"
#include "rom/module_payload.hpp"
#include "rom/module_replace.hpp"

namespace zozo::cli {

namespace {

rom::ModuleLookup find(Run& run, rom::ModuleKind kind) {
    WorkFiles& f = run.files;
    return rom::find_module(f.rom_in, f.rom_size, f.address_mask, kind, run.console, run.verbose());
}

void write_output(Run& run, const rom::ModuleLookup& module, const rom::NewPayload& payload) {
    WorkFiles& f = run.files;
    rom::write_patched_rom(f.rom_in, f.rom_size, f.out.stream(), f.tmp_work, module.module_pos,
                           module.current_header, payload, run.console, run.verbose());
}

}  // namespace

void run_dark(Run& run) {
    rom::ModuleLookup module = find(run, rom::ModuleKind::Logo);
    const rom::NewPayload payload = rom::prepare_dark_payload(run.files.tmp_work, module.current_header);
    write_output(run, module, payload);
}

void run_logo(Run& run) {
    WorkFiles& f = run.files;
    rom::ModuleLookup module = find(run, rom::ModuleKind::Logo);
    const CommandOptions& o = run.cl.options;
    const rom::LogoRequest request{o.logo_x, o.logo_y, o.preview, o.custom_palette, run.cl.has(Batch)};
    const platform::Console& console = run.console;
    rom::NewPayload payload;
    payload.expanded_size = rom::prepare_logo_payload(
        f.second_in, f.pgx_work, request,
        [&console](const logo::LogoPicture& picture) { logo::preview_logo(picture, console); });
    payload.payload_size = rom::compress_into_tmp(f.pgx_work, f.tmp_work, module.current_header);
    write_output(run, module, payload);
}

void run_vga(Run& run) {
    WorkFiles& f = run.files;
    rom::ModuleLookup module = find(run, rom::ModuleKind::Vga);
    rom::NewPayload payload;
    payload.payload_size = rom::compress_into_tmp(f.second_in, f.tmp_work, module.current_header);
    payload.expanded_size = f.second_size;
    write_output(run, module, payload);
}

}  // namespace zozo::cli
