#include "cli/functions.hpp"
#include "cli/run.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::cli {

namespace {

usercode::UsercodeOptions usercode_options(const CommandOptions& o) {
    usercode::UsercodeOptions u;
    u.usercode_id = o.usercode_id;
    u.revision = o.revision;
    u.exec_type = o.exec_type;
    u.load_time = o.load_time;
    u.exec_time = o.exec_time;
    u.load_address = o.load_address;
    u.entry_point = o.entry_point;
    return u;
}

}  // namespace

void run_user_list(Run& run) {
    usercode::scan_usercode_area(run.files.rom_in, run.files.rom_size, /*list=*/true, run.verbose(), run.console);
}

void run_user_add(Run& run) {
    const usercode::UsercodeLayout layout = usercode::scan_usercode_area(
        run.files.rom_in, run.files.rom_size, /*list=*/false, run.verbose(), run.console);
    usercode::UsercodeOptions options = usercode_options(run.cl.options);
    const usercode::UsercodeEntry entry = usercode::prepare_usercode_entry(
        layout, options, run.files.second_in, run.files.second_size, run.verbose(), run.console);
    // The defaults filled in are the run's option values from here on.
    run.cl.options.entry_point = options.entry_point;
    run.cl.options.load_address = options.load_address;
    usercode::write_usercode_rom(layout, entry, run.files.rom_in, run.files.second_in, run.files.out.stream(),
                                 run.files.rom_size, run.files.second_size);
}

}  // namespace zozo::cli
