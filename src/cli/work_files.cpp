#include "cli/work_files.hpp"

#include "cli/file_io.hpp"
#include "cli/failure.hpp"

namespace zozo::cli {

namespace os = platform::os;

namespace {

// A work-file name that cannot be used; one with other names, or of another
// user, is left as it is.
FileError work_failure(const std::string& name, const platform::IoStatus& status) {
    if (status.errc == platform::IoErrc::has_links)
        return Failure::file(name, name + " has other names (hard links); it is left as it is");
    if (status.errc == platform::IoErrc::other_owner)
        return Failure::file(name, name + " belongs to another user; it is left as it is");
    return file_failure(name, status);
}

// A work file that could not be created: where the name did not exist, the
// folder is what refused it, and the user is told where work files go.
FileError work_creation_failure(const std::string& name, const platform::IoStatus& status) {
    os::OutputTarget target;
    if (status.errc == platform::IoErrc::permission_denied && os::examine_output(name, target) &&
        target.kind == os::OutputKind::absent) {
        return Failure::file(name, status.reason() +
                                       "; work files are made in the current folder, so ZOZO must run from a "
                                       "folder it may write to");
    }
    return work_failure(name, status);
}

// Names kept for work files in the current folder, whichever function runs.
constexpr const char* work_names[] = {pgx_work_name, tmp_work_name};
constexpr const char* kept_for_work_files =
    "DROVWORK.PGX and DROVWORK.TMP in the current folder are kept for work files";

constexpr const char* only_regular = "; only a regular file can be replaced";

}  // namespace

WorkFiles::~WorkFiles() { close_work_files(); }

void WorkFiles::set_names(const CommandLine& cl) {
    rom_name = cl.rom_name;
    second_name = cl.second_name;
    output_name = cl.output_name;
    folder_name = cl.folder_name;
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
        if (folder_name && os::same_file(**input, *folder_name)) {
            throw Failure("Output folder " + *folder_name + " is the input file " + **input, ExitCode::Usage);
        }
        for (const auto* work : {&pgx_name, &tmp_name}) {
            if (*work && os::same_file(**input, **work)) {
                throw Failure("Work file " + **work + " is the input file " + **input, ExitCode::Usage);
            }
        }
    }
    // The output would be emptied, written and deleted as a work file by
    // this run or a later one, which takes it for a leftover; the name need
    // not exist yet.
    for (const char* work : work_names) {
        if (output_name && (os::same_entry(*output_name, work) || os::same_file(*output_name, work))) {
            throw Failure("Output file " + *output_name + " is the work file " + work, ExitCode::Usage,
                          kept_for_work_files);
        }
        if (folder_name && (os::same_entry(os::folder_name(*folder_name), work) || os::same_file(*folder_name, work))) {
            throw Failure("Output folder " + *folder_name + " is the work file " + work, ExitCode::Usage,
                          kept_for_work_files);
        }
    }
}

void WorkFiles::create_folder() {
    const std::string& name = *folder_name;
    // Only a name that does not exist (nor as a link that leads nowhere).
    os::OutputTarget target;
    const platform::IoStatus status = os::examine_output(name, target);
    if (!status) throw file_failure(name, status);
    if (target.kind != os::OutputKind::absent)
        throw Failure::file(name, "Already exists; EXTRACT writes into a new folder only");
    // Signals wait between creating the folder and registering it.
    platform::DeferSignals defer;
    const platform::IoStatus created = folder.create(name, os::folder_name(name));
    if (!created) throw file_failure(name, created);
    folder_slot_ = os::register_cleanup_folder(folder.temp_path());
}

void WorkFiles::prepare_output() {
    const std::string& name = *output_name;
    os::OutputTarget target;
    const platform::IoStatus status = os::examine_output(name, target);
    if (!status) throw file_failure(name, status);
    switch (target.kind) {
    case os::OutputKind::absent:
        break;
    case os::OutputKind::regular: {
        // Replaced only where it could be written to in place.
        const platform::IoStatus writable = os::check_writable(target.path);
        if (!writable) throw file_failure(name, writable);
        break;
    }
    case os::OutputKind::directory: throw Failure::file(name, "Is a directory");
    case os::OutputKind::fifo: throw Failure::file(name, std::string("Is a FIFO (named pipe)") + only_regular);
    case os::OutputKind::device: throw Failure::file(name, std::string("Is a device") + only_regular);
    case os::OutputKind::socket: throw Failure::file(name, std::string("Is a socket") + only_regular);
    case os::OutputKind::other: throw Failure::file(name, std::string("Is not a regular file") + only_regular);
    case os::OutputKind::dangling_link:
        throw Failure::file(name, "Is a symbolic link to a file that does not exist");
    }
    output_target_ = std::move(target.path);
}

void WorkFiles::create_work(platform::Stream& stream, const std::string& name, Held& held, const WaitNotice& on_wait) {
    // Signals wait between creating the file and registering it for the
    // clean-up (they are let through while the run waits for another's lock).
    platform::DeferSignals defer;
    platform::File file;
    const platform::IoStatus status = file.open_work(name, [&](std::optional<std::uint64_t> holder) {
        if (on_wait) on_wait(name, holder);
    });
    if (!status) throw work_creation_failure(name, status);
    os::FileId id;
    const platform::IoStatus identified = os::file_id(file.native(), id);
    if (!identified) throw work_failure(name, identified);
    const int slot = os::register_cleanup_path(name);
    try {
        stream.adopt(std::move(file), name, name);
    } catch (...) {
        // `file` still holds the lock, so the name is still ours to delete.
        os::unregister_cleanup_path(slot);
        os::remove_if_same(name, id);
        throw;
    }
    held = {true, slot, id};
}

void WorkFiles::open_work_files(const std::function<void(const std::string&)>& on_wait) {
    open_work_files(WaitNotice([&](const std::string& name, std::optional<std::uint64_t>) {
        if (on_wait) on_wait(name);
    }));
}

void WorkFiles::open_work_files(const WaitNotice& on_wait) {
    if (rom_name) {
        const platform::IoStatus status = rom_in.open_read(*rom_name);
        if (!status) throw file_failure(*rom_name, status);
        rom_size = checked_file_size(rom_in, *rom_name);
    }
    if (second_name) {
        const platform::IoStatus status = second_in.open_read(*second_name);
        if (!status) throw file_failure(*second_name, status);
        second_size = checked_file_size(second_in, *second_name);
        // An empty second input has nothing to put into the image.
        if (second_size == 0) throw zero_length_file(*second_name);
    }
    if (output_name) prepare_output();
    // A work-file name that would be refused is refused before the output exists.
    for (const auto* work : {&pgx_name, &tmp_name}) {
        if (!*work) continue;
        const platform::IoStatus status = os::check_work_name(**work);
        if (!status) throw work_failure(**work, status);
    }
    if (output_name) {
        platform::DeferSignals defer;
        const platform::IoStatus status = out.create(output_target_, *output_name);
        if (!status) throw file_failure(*output_name, status);
        out_slot_ = os::register_cleanup_path(out.temp_path());
    }
    if (folder_name) create_folder();
    // Always PGX before TMP, so that two runs never wait for each other.
    if (pgx_name) create_work(pgx_work, *pgx_name, pgx_held_, on_wait);
    if (tmp_name) create_work(tmp_work, *tmp_name, tmp_held_, on_wait);
}

void WorkFiles::check_inputs_unchanged() {
    // An input that grew or shrank since its size was taken may have given
    // bytes that belong to no single state of it.
    if (rom_in.is_open()) check_size_unchanged(rom_in, rom_size, *rom_name);
    if (second_in.is_open()) check_size_unchanged(second_in, second_size, *second_name);
}

void WorkFiles::finish_dry_run() {
    check_inputs_unchanged();
    close_work_files();
}

void WorkFiles::commit() {
    check_inputs_unchanged();
    if (out.is_open()) {
        const platform::IoStatus status = out.commit();
        if (!status) throw file_failure(*output_name, status);
        os::unregister_cleanup_path(out_slot_);
        out_slot_ = -1;
    }
    if (folder.is_open()) {
        const platform::IoStatus status = folder.commit();
        if (!status) throw file_failure(*folder_name, status);
        os::unregister_cleanup_path(folder_slot_);
        folder_slot_ = -1;
    }
    close_work_files();
}

void WorkFiles::remove_work(platform::Stream& stream, const std::optional<std::string>& name, Held& held) {
    // The name goes while the file is still open and locked: a run waiting
    // for it then finds the name gone and creates a file of its own.
    if (held.created && name) os::remove_if_same(*name, held.id);
    os::unregister_cleanup_path(held.slot);
    if (stream.is_open()) stream.close();
    held = {};
}

void WorkFiles::close_work_files() {
    rom_in.close();
    second_in.close();
    out.discard();
    os::unregister_cleanup_path(out_slot_);
    out_slot_ = -1;
    folder.discard();
    os::unregister_cleanup_path(folder_slot_);
    folder_slot_ = -1;
    remove_work(pgx_work, pgx_name, pgx_held_);
    remove_work(tmp_work, tmp_name, tmp_held_);
}

}  // namespace zozo::cli
