#include <array>
#include <string>

#include "cli/checks.hpp"
#include "cli/file_io.hpp"
#include "cli/functions.hpp"
#include "cli/listing.hpp"
#include "cli/run.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"

namespace zozo::cli {

void run_user_list(Run& run) {
    FileSource rom_file(run.files.rom_in, *run.files.rom_name, run.files.rom_size);
    ImageReader rom(rom_file, run.files.rom_size);
    const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
    print_usercode_area(run.console, area, run.verbose() ? UsercodeListing::dumps_and_lines : UsercodeListing::lines);
}

void run_user_add(Run& run) {
    WorkFiles& f = run.files;
    FileSource rom_file(f.rom_in, *f.rom_name, f.rom_size);
    ImageReader rom(rom_file, f.rom_size);
    const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
    if (run.verbose()) print_usercode_area(run.console, area, UsercodeListing::dumps);
    const usercode::UsercodeLayout& layout = area.layout_or_throw();

    FileSource module_file(f.second_in, *f.second_name, f.second_size);
    ImageReader module(module_file, f.second_size);
    const usercode::PreparedEntry prepared =
        usercode::prepare_usercode_entry(layout, usercode_options(run.cl.options), module);
    if (run.verbose()) {
        print_usercode_values(run.console, prepared);
        print_usercode_dump(run.console, prepared.entry);
    }
    // The defaults filled in are the run's option values from here on.
    run.cl.options.entry_point = prepared.options.entry_point;
    run.cl.options.load_address = prepared.options.load_address;
    StreamSink out(f.out.stream());
    usercode::write_usercode_rom(layout, prepared.entry, rom, module, out);

    WrittenImage written(f.out.stream(), f.rom_size);
    f.out.start_sync();  // the check runs while the image goes to disk
    ops::verify_usercode_added(rom, written.reader, area, prepared.entry, module);
    ops::verify_chain_after_usercode(rom::Image(rom), rom::Image(written.reader), layout);
    const std::string warning = duplicate_id_warning(run.console, area, prepared.entry.mod_id);
    if (!warning.empty() && !run.cl.has(Silent)) print_warning(run.console, warning);
}

}  // namespace zozo::cli
