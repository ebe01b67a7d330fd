#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/command_line.hpp"
#include "platform/file.hpp"
#include "platform/os.hpp"
#include "platform/output_file.hpp"
#include "platform/output_folder.hpp"
#include "platform/stream.hpp"

namespace zozo::cli {

// The files of one run: names, open files and sizes. Inputs are opened
// read-only; the output is built under a temporary name beside the file it
// replaces and moved into place only when the run succeeds; the work files
// are held open and locked from their creation to their removal at the end of
// every run that created them, and removed only while their names still name
// them.
class WorkFiles {
public:
    WorkFiles() = default;
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    void set_names(const CommandLine& cl);

    // Refuses (exit code 1) a run whose output (file or folder) or work file
    // is one of its inputs, or whose output is DROVWORK.PGX or DROVWORK.TMP in
    // the current folder, in every function: those names are kept for work
    // files.
    void check_distinct() const;
    // Told the name of a work file another run holds, and that run's process
    // ID where the system tells it, before the run waits for it.
    using WaitNotice = std::function<void(const std::string& name, std::optional<std::uint64_t> holder)>;

    // Opens the inputs and takes their sizes, checks the output name and the
    // work-file names, then creates the files the run needs, in order: ROM
    // file, second input, output, PGX work file, TMP work file. `on_wait` is
    // told of a work file another run holds before the run waits for it.
    void open_work_files(const WaitNotice& on_wait);
    void open_work_files(const std::function<void(const std::string&)>& on_wait = {});
    // Success: checks that the inputs still have the sizes taken, syncs the
    // output (or the folder's files) and moves it into place, then closes
    // everything and deletes the work files.
    void commit();
    // A dry run's end: checks that the inputs still have the sizes taken,
    // then discards the output and closes and deletes everything as a failed
    // run does. Nothing is created or replaced.
    void finish_dry_run();
    // Closes every open file, discards an unfinished output and deletes the
    // work files this run created.
    void close_work_files();

    std::optional<std::string> rom_name, second_name, output_name, pgx_name, tmp_name;
    std::optional<std::string> folder_name;  // EXTRACT: the new folder
    platform::File rom_in;
    platform::File second_in;
    platform::OutputFile out;
    platform::OutputFolder folder;
    platform::Stream pgx_work;
    platform::Stream tmp_work;

    std::uint32_t rom_size = 0;
    std::uint32_t second_size = 0;

private:
    // A work file this run has created and holds.
    struct Held {
        bool created = false;
        int slot = -1;
        platform::os::FileId id;
    };

    void prepare_output();
    void create_folder();
    void check_inputs_unchanged();
    void create_work(platform::Stream& stream, const std::string& name, Held& held, const WaitNotice& on_wait);
    void remove_work(platform::Stream& stream, const std::optional<std::string>& name, Held& held);

    std::string output_target_;
    Held pgx_held_;
    Held tmp_held_;
    int out_slot_ = -1;
    int folder_slot_ = -1;
};

}  // namespace zozo::cli
