#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ops/functions.hpp"
#include "ops/options.hpp"

namespace zozo::cli {

// Switch and requirement bits.
enum OptionFlags : std::uint16_t {
    Silent = 0x0001,
    NoBanner = 0x0002,
    SyntaxError = 0x0004,
    Help = 0x0008,
    Verbose = 0x0010,
    Batch = 0x0020,
    NeedRom = 0x0040,
    NeedSecondInput = 0x0080,
    NeedOutput = 0x0100,
    Version = 0x0200,
    Json = 0x0400,    // --json: one JSON document on standard output instead of the text
    DryRun = 0x0800,  // --dry-run: everything but writing the output
};

// Values of the switches that carry one; the last one given wins.
struct CommandOptions : ops::Options {
    bool preview = false;  // -ld
};

struct CommandLine {
    std::optional<ops::Function> function;  // none when no keyword was given
    std::uint16_t flags = 0;
    CommandOptions options;
    std::vector<std::string> positional;  // up to three file arguments
    // Names of the files of the run, set by mode; an unset name is never opened.
    std::optional<std::string> rom_name;
    std::optional<std::string> second_name;
    std::optional<std::string> output_name;
    std::optional<std::string> folder_name;  // EXTRACT: the new folder
    std::optional<std::string> pgx_name;
    std::optional<std::string> tmp_name;
    // With SyntaxError: the first argument not understood and why, as
    // "<argument>: <reason>", or what is missing ("DARK needs ...").
    std::string syntax_detail;

    bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
};

inline constexpr const char* pgx_work_name = "DROVWORK.PGX";
inline constexpr const char* tmp_work_name = "DROVWORK.TMP";
inline constexpr std::size_t max_file_argument = 4096;  // bytes

// Whether --json stands among the arguments before "--"; it compares in
// place and allocates nothing.
bool json_requested(const std::vector<std::string>& args);

// Never fails: a rejected command line only sets SyntaxError and syntax_detail.
// --json holds wherever it stands before "--", a rejected argument before it
// included, so that a script gets its document whatever else is wrong.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace zozo::cli
