#pragma once

#include <functional>

#include "cli/command_line.hpp"
#include "platform/console.hpp"

namespace zozo::cli {

// Prints the banner unless Silent or NoBanner is set; always with SyntaxError.
void print_banner(const CommandLine& cl, const platform::Console& console);

// With Help: prints the four help pages (pausing for a key between them
// unless Batch is set) and returns true: the run ends with exit code 0.
// Otherwise returns false; a SyntaxError is then the caller's to report.
bool show_help(const CommandLine& cl, const platform::Console& console, const std::function<void()>& wait_key);

}  // namespace zozo::cli
