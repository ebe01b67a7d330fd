#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/work_files.hpp"
#include "lh5/compress.hpp"
#include "ops/results.hpp"
#include "platform/console.hpp"

namespace zozo::cli {

// The state of one run: the parsed command line, its files, the console, the
// key press of the help pauses and the preview, and the compressor.
struct Run {
    Run(platform::Console c, std::function<void()> key) : console(c), wait_key(std::move(key)) {}

    CommandLine cl;
    WorkFiles files;
    platform::Console console;
    std::function<void()> wait_key;
    lh5::Compressor compressor;
    std::vector<ops::Warning> warnings;  // of the function run, told once its output is in place

    bool verbose() const { return cl.has(Verbose); }
};

// "Memory allocation error" (exit code 3) on `console`, without allocating;
// under --json (`json`) as the document of the failure of `function` (none
// when not known). Returns the exit code.
int report_out_of_memory(const platform::Console& console, bool json = false,
                         const ops::FunctionRow* function = nullptr, bool dry_run = false);

// Runs the whole sequence for the arguments after the program name and
// returns the process exit code. Every failure is reported here.
int run_main(const std::vector<std::string>& args, const platform::Console& console,
             const std::function<void()>& wait_key);

}  // namespace zozo::cli
