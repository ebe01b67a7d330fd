#include "cli/work_files.hpp"

#include "cli/file_io.hpp"
#include "core/failure.hpp"
#include "platform/os.hpp"
#include "rom/address.hpp"

namespace zozo::cli {

namespace os = platform::os;

WorkFiles::~WorkFiles() { close_work_files(); }

void WorkFiles::set_names(const CommandLine& cl) {
    rom_name = cl.rom_name;
    second_name = cl.second_name;
    output_name = cl.output_name;
    pgx_name = cl.pgx_name;
    tmp_name = cl.tmp_name;
}

void WorkFiles::check_distinct() const {
    const std::optional<std::string>* inputs[] = {&rom_name, &second_name};
    for (const auto* input : inputs) {
        if (!*input) continue;
        if (output_name && os::same_file(**input, *output_name)) {
            throw Failure("Output file " + *output_name + " is the input file " + **input, ExitCode::Usage);
        }
        for (const auto* work : {&pgx_name, &tmp_name}) {
            if (*work && os::same_file(**input, **work)) {
                throw Failure("Work file " + **work + " is the input file " + **input, ExitCode::Usage);
            }
        }
    }
}

void WorkFiles::create_work(platform::Stream& stream, const std::string& name, bool& created, int& slot) {
    platform::DeferSignals defer;
    platform::File file;
    if (!file.open_work(name)) throw Failure::file(name);
    stream.adopt(std::move(file), name, name);
    created = true;
    slot = os::register_cleanup_path(name);
}

void WorkFiles::open_work_files() {
    if (rom_name) {
        rom_size = checked_file_size(*rom_name, *rom_name);
        address_mask = rom::address_mask_for(rom_size);
        if (!rom_in.open_read(*rom_name)) throw Failure::file(*rom_name);
    }
    if (second_name) {
        second_size = checked_file_size(*second_name, *second_name);
        // An empty second input has nothing to put into the image.
        if (second_size == 0) throw Failure("Invalid zero length file detected", ExitCode::InvalidInput);
        if (!second_in.open_read(*second_name)) throw Failure::file(*second_name);
    }
    if (output_name) {
        platform::DeferSignals defer;
        if (!out.create(*output_name, *output_name)) throw Failure::file(*output_name);
        out_slot_ = os::register_cleanup_path(out.temp_path());
    }
    if (pgx_name) create_work(pgx_work, *pgx_name, pgx_created_, pgx_slot_);
    if (tmp_name) create_work(tmp_work, *tmp_name, tmp_created_, tmp_slot_);
}

void WorkFiles::commit() {
    if (out.is_open()) {
        if (!out.commit()) throw Failure::file(*output_name);
        os::unregister_cleanup_path(out_slot_);
        out_slot_ = -1;
    }
    close_work_files();
}

void WorkFiles::remove_work(platform::Stream& stream, const std::optional<std::string>& name, bool& created,
                            int& slot) {
    if (stream.is_open()) stream.close();
    if (created && name) os::remove(*name);
    created = false;
    os::unregister_cleanup_path(slot);
    slot = -1;
}

void WorkFiles::close_work_files() {
    rom_in.close();
    second_in.close();
    out.discard();
    os::unregister_cleanup_path(out_slot_);
    out_slot_ = -1;
    remove_work(pgx_work, pgx_name, pgx_created_, pgx_slot_);
    remove_work(tmp_work, tmp_name, tmp_created_, tmp_slot_);
}

}  // namespace zozo::cli
