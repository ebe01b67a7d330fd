#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/work_files.hpp"
#include "platform/console.hpp"

namespace zozo::cli {

// The state of one run: the parsed command line, its files and the console.
struct Run {
    explicit Run(platform::Console c) : console(c) {}

    CommandLine cl;
    WorkFiles files;
    platform::Console console;
    std::function<void()> wait_key;  // the key press of the help pauses and the preview

    bool verbose() const { return cl.has(Verbose); }
};

// Runs the whole sequence for the arguments after the program name and
// returns the process exit code. Every failure is reported here.
int run_main(const std::vector<std::string>& args, const platform::Console& console,
             const std::function<void()>& wait_key);

}  // namespace zozo::cli
