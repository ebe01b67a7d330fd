#pragma once

#include <functional>
#include <string>

#include "cli/command_line.hpp"
#include "platform/console.hpp"

namespace zozo::cli {

// Prints the banner unless Silent or NoBanner is set; always with SyntaxError.
void print_banner(const CommandLine& cl, const platform::Console& console);

// Prints the first line of the banner alone, for --version.
void print_version(const platform::Console& console);

// With Help: prints the five help pages and returns true: the run ends with
// exit code 0. Between the pages it prompts and waits for a key, unless Batch
// is set or the prompt could not be seen: `input_is_terminal` with a console
// that is not a terminal (`zozo -h > help.txt`, typed at a terminal).
// Otherwise returns false; a SyntaxError is then the caller's to report.
bool show_help(const CommandLine& cl, const platform::Console& console, const std::function<void()>& wait_key,
               bool input_is_terminal);

// The five help pages one after another, without prompts.
std::string help_text();

}  // namespace zozo::cli
