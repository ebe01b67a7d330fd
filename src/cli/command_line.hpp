#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "usercode/add.hpp"

namespace zozo::cli {

enum class RunMode { Unset = 0, Logo = 1, Dark = 2, Vga = 3, UserAdd = 4, UserList = 5, Info = 6, GetLogo = 7, GetVga = 8 };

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
};

// Values of the switches that carry one; the last one given wins.
struct CommandOptions {
    std::uint16_t logo_x = 0xFFFF;  // -1: not given
    std::uint16_t logo_y = 0xFFFF;
    bool preview = false;
    bool custom_palette = false;
    std::uint32_t entry_point = 0;
    std::uint8_t exec_time = 0;
    std::uint8_t exec_type = 0;
    std::array<std::uint8_t, 4> usercode_id{' ', ' ', ' ', ' '};
    std::uint32_t load_address = 0;
    std::uint8_t load_time = 5;
    std::uint8_t revision = 0;
};

struct CommandLine {
    RunMode mode = RunMode::Unset;
    std::uint16_t flags = 0;
    CommandOptions options;
    std::vector<std::string> positional;  // up to three file arguments
    // Names of the files of the run, set by mode; an unset name is never opened.
    std::optional<std::string> rom_name;
    std::optional<std::string> second_name;
    std::optional<std::string> output_name;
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

// The values of a new usercode descriptor as the switches give them.
usercode::UsercodeOptions usercode_options(const CommandOptions& options);

// Never fails: a rejected command line only sets SyntaxError and syntax_detail.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace zozo::cli
