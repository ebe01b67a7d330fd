#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/command_line.hpp"
#include "platform/file.hpp"
#include "platform/output_file.hpp"
#include "platform/stream.hpp"

namespace zozo::cli {

// The files of one run: names, open files and sizes. Inputs are opened
// read-only; the output is built under a temporary name beside its target and
// moved into place only when the run succeeds; the work files are held open
// from their creation to their removal at the end of every run that created
// them.
class WorkFiles {
public:
    WorkFiles() = default;
    ~WorkFiles();
    WorkFiles(const WorkFiles&) = delete;
    WorkFiles& operator=(const WorkFiles&) = delete;

    void set_names(const CommandLine& cl);

    // Refuses (exit code 1) a run whose output or work file is one of its inputs.
    void check_distinct() const;
    // Takes the input sizes and opens every file the run needs, in order:
    // ROM file, second input, output, PGX work file, TMP work file.
    void open_work_files();
    // Success: syncs the output and moves it into place, then closes
    // everything and deletes the work files.
    void commit();
    // Closes every open file, discards an unfinished output and deletes the
    // work files this run created.
    void close_work_files();

    std::optional<std::string> rom_name, second_name, output_name, pgx_name, tmp_name;
    platform::File rom_in;
    platform::File second_in;
    platform::OutputFile out;
    platform::Stream pgx_work;
    platform::Stream tmp_work;

    std::uint32_t rom_size = 0;
    std::uint32_t address_mask = 0;
    std::uint32_t second_size = 0;

private:
    void create_work(platform::Stream& stream, const std::string& name, bool& created, int& slot);
    void remove_work(platform::Stream& stream, const std::optional<std::string>& name, bool& created, int& slot);

    bool pgx_created_ = false;
    bool tmp_created_ = false;
    int out_slot_ = -1;
    int pgx_slot_ = -1;
    int tmp_slot_ = -1;
};

}  // namespace zozo::cli
