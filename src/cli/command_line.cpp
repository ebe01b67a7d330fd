/*
 * Turns the argument list into a CommandLine in one pass and then checks that it is complete. Each
 * argument goes to apply_switch, which sets flags and option values, or to take_file_argument,
 * which takes the function keyword first and file names after it. The keyword sets the mode and
 * the Need bits; after the pass the mode decides which name each file argument becomes, and the
 * Need bits show whether one is missing. Faults are recorded through reject in the same
 * CommandLine, and no file is opened here.
 */
#include "cli/command_line.hpp"

#include <string_view>

namespace zozo::cli {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive test that `text` starts with the upper-case `prefix`.
bool starts_with_name(std::string_view text, std::string_view prefix) {
    // The length test keeps text[i] in range below. Text after the prefix is allowed, which is how
    // "TIM5" matches "TIM" and leaves "5" as the value.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_upper(text[i]) != prefix[i]) return false;
    }
    return true;
}

enum class ValueKind { Hex, Decimal };

// Why a hex or decimal value is refused, "" when it is valid. `name` is the
// switch in its help form ("-r"). Hex values take 1 to max_digits digits,
// decimal values any number of digits.
std::string value_fault(std::string_view name, ValueKind kind, std::size_t max_digits, std::string_view text) {
    const std::string sw(name);
    const std::string digits = std::to_string(max_digits);
    const bool hex = kind == ValueKind::Hex;
    // The order of the tests picks the message: a wrong character is reported before excess
    // length, so "12G" for a two-digit switch is told about hex digits. max_digits plays no part
    // in a decimal verdict.
    if (text.empty()) {
        return hex ? sw + " needs a value of 1 to " + digits + " hex digits" : sw + " needs a value of decimal digits";
    }
    for (char c : text) {
        if (hex && !is_hex_digit(c)) return sw + " takes only hex digits (0-9, A-F), 1 to " + digits + " of them";
        if (!hex && !is_decimal_digit(c)) return sw + " takes only decimal digits, no sign";
    }
    if (hex && text.size() > max_digits) return sw + " takes at most " + digits + " hex digits";
    return {};
}

// A valid hex value, built digit by digit in 32 bits.
std::uint32_t hex_value(std::string_view text) {
    std::uint32_t v = 0;
    for (char c : text) {
        char u = ascii_upper(c);
        // Upper-casing first leaves two ranges, and in ASCII the digits lie below the letters, so
        // one comparison separates them. "1f" gives 1, then 1 * 16 + 15 = 31. Values of up to 8
        // digits, the most the callers let through, fill 32 bits without overflow.
        std::uint32_t digit = u <= '9' ? static_cast<std::uint32_t>(u - '0') : static_cast<std::uint32_t>(u - 'A' + 10);
        v = v * 16 + digit;
    }
    return v;
}

// A valid decimal value, built in 32 bits with wrap-around; the low 16 bits are kept.
std::uint16_t decimal_value(std::string_view text) {
    std::uint32_t v = 0;
    // Because 65536 divides the 32-bit range evenly, wrapping does not disturb the low 16 bits:
    // the result is the typed number modulo 65536 for any length. "70000" gives 4464.
    for (char c : text) v = v * 10u + static_cast<std::uint32_t>(c - '0');
    return static_cast<std::uint16_t>(v);
}

std::string rejected(std::string_view arg, std::string_view reason) {
    return std::string(arg) + ": " + std::string(reason);
}

// Applies one switch, `arg` with its "-" or "/"; `next` is the argument after
// it, if any. Returns "" when the form is valid, else the detail line. Only a
// valid form changes the command line.
std::string apply_switch(std::string_view arg, const std::string* next, CommandLine& cl) {
    std::string_view sw = arg.substr(1);
    if (sw.empty()) return rejected(arg, "the switch letter is missing");
    char letter = ascii_upper(sw[0]);
    std::string_view rest = sw.substr(1);
    CommandOptions& o = cl.options;

    // Checks a value; an empty one with a valid value as the next argument
    // was most likely typed with a blank between them.
    auto value_detail = [&](std::string_view name, ValueKind kind, std::size_t max_digits, std::string_view text) {
        std::string fault = value_fault(name, kind, max_digits, text);
        if (fault.empty()) return fault;
        // For "-r 1A" the switch has no text but the next argument would be a valid value, so the
        // message points at the blank. For "-r bios.rom" the next argument is not valid hex, and
        // the plain message is given instead.
        if (text.empty() && next && value_fault(name, kind, max_digits, *next).empty()) {
            return std::string(arg) + " " + *next + ": the value follows the switch without a blank";
        }
        return rejected(arg, fault);
    };
    // These three helpers store into the field only after the value has passed, so a refused
    // switch leaves the earlier value in place. Each returns the detail line, which is empty on
    // success.
    auto hex32 = [&](std::string_view name, std::string_view text, std::uint32_t& field) {
        std::string detail = value_detail(name, ValueKind::Hex, 8, text);
        if (detail.empty()) field = hex_value(text);
        return detail;
    };
    auto hex8 = [&](std::string_view name, std::string_view text, std::uint8_t& field) {
        std::string detail = value_detail(name, ValueKind::Hex, 2, text);
        // The limit of two digits keeps the value at FF or below, so the cast loses nothing.
        if (detail.empty()) field = static_cast<std::uint8_t>(hex_value(text));
        return detail;
    };
    auto decimal = [&](std::string_view name, std::string_view text, std::uint16_t& field) {
        // The 0 is only a filler, since decimal values have no digit limit.
        std::string detail = value_detail(name, ValueKind::Decimal, 0, text);
        if (detail.empty()) field = decimal_value(text);
        return detail;
    };

    // Within E and L the names differ in their first one or two letters, so no name is a prefix of
    // another and the order of the tests does not matter. A new name that begins like an existing
    // one would have to be tested before the shorter one.
    switch (letter) {
    case 'H':
    case '?':
    case 'B':
    case 'N':
    case 'S':
    case 'V': {
        // Anything after these letters is refused rather than ignored, so "-help" is answered with
        // "-h takes no value".
        if (!rest.empty()) {
            // letter has been upper-cased, so it is turned back to show the switch in lower case;
            // "?" has no other case and is kept.
            const char name[] = {'-', letter == '?' ? '?' : static_cast<char>(letter - 'A' + 'a'), '\0'};
            return rejected(arg, std::string(name) + " takes no value");
        }
        // H and ? share the last branch and both set Help.
        std::uint16_t bit = letter == 'B'   ? Batch
                            : letter == 'N' ? NoBanner
                            : letter == 'S' ? Silent
                            : letter == 'V' ? Verbose
                                            : Help;
        cl.flags |= bit;
        return {};
    }
    case 'E':
        if (starts_with_name(rest, "NT")) return hex32("-ent", rest.substr(2), o.entry_point);
        if (starts_with_name(rest, "TIM")) return hex8("-etim", rest.substr(3), o.exec_time);
        if (starts_with_name(rest, "TYP")) return hex8("-etyp", rest.substr(3), o.exec_type);
        return rejected(arg, "unknown switch (-ent, -etim or -etyp)");
    case 'I': {
        if (!starts_with_name(rest, "D")) return rejected(arg, "unknown switch (-id)");
        std::string_view id = rest.substr(1);
        if (id.empty() || id.size() > 4) return rejected(arg, "an ID has 1 to 4 characters");
        // Resetting to blanks first matters when the switch is given twice: "-idWXYZ" followed by
        // "-idAB" must give "AB" and two blanks, not "ABYZ". The ID's own letters keep their case;
        // only the switch name ignores it.
        o.usercode_id = {' ', ' ', ' ', ' '};
        for (std::size_t i = 0; i < id.size(); ++i) o.usercode_id[i] = static_cast<std::uint8_t>(id[i]);
        return {};
    }
    case 'L':
        if (starts_with_name(rest, "A")) return hex32("-la", rest.substr(1), o.load_address);
        // Text after the D, or after the P below, is not looked at, so "-ldx" counts as "-ld". A
        // path beginning with "/ld" would therefore match as well, which is why parse_command_line
        // looks for a further "/" before it accepts a slash switch.
        if (starts_with_name(rest, "D")) {
            o.preview = true;
            return {};
        }
        if (starts_with_name(rest, "P")) {
            o.custom_palette = true;
            return {};
        }
        if (starts_with_name(rest, "TIM")) return hex8("-ltim", rest.substr(3), o.load_time);
        if (starts_with_name(rest, "X")) return decimal("-lx", rest.substr(1), o.logo_x);
        if (starts_with_name(rest, "Y")) return decimal("-ly", rest.substr(1), o.logo_y);
        return rejected(arg, "unknown switch (-la, -ld, -lp, -ltim, -lx or -ly)");
    case 'R':
        return hex8("-r", rest, o.revision);
    default:
        return rejected(arg, "unknown switch letter");
    }
}

bool keyword_is(std::string_view arg, std::string_view keyword) {
    // Equal lengths turn the prefix test into a whole-word test, so "LOGOS" is not taken for LOGO.
    return arg.size() == keyword.size() && starts_with_name(arg, keyword);
}

constexpr const char* keyword_list = "DARK, LOGO, VGA, USER, INFO, GETLOGO or GETVGA";

// Used only to word the message about a misplaced keyword. It has to stay in step with
// keyword_list above and with the chain of tests in take_file_argument, which is what actually
// selects a function.
constexpr const char* keywords[] = {"LOGO", "DARK", "VGA", "USER", "INFO", "GETLOGO", "GETVGA"};

bool is_keyword(std::string_view arg) {
    for (const char* k : keywords)
        if (keyword_is(arg, k)) return true;
    return false;
}

// The number of file arguments a read function takes, 0 for the others
// (which take up to three).
std::size_t files_taken_by(RunMode mode) {
    switch (mode) {
    case RunMode::Info: return 1;
    case RunMode::GetLogo:
    case RunMode::GetVga: return 2;
    default: return 0;
    }
}

const char* file_list_of(RunMode mode) {
    switch (mode) {
    case RunMode::Info: return "INFO takes one file, the ROM file";
    case RunMode::GetLogo: return "GETLOGO takes two files, the ROM file and the BMP file to write";
    case RunMode::GetVga: return "GETVGA takes two files, the ROM file and the file to write";
    default: return "";
    }
}

// Sets SyntaxError; the first reason given is the one reported.
void reject(CommandLine& cl, std::string detail) {
    cl.flags |= SyntaxError;
    if (cl.syntax_detail.empty()) cl.syntax_detail = std::move(detail);
}

// Takes args[index] as the keyword or a file argument.
void take_file_argument(const std::vector<std::string>& args, std::size_t index, CommandLine& cl) {
    const std::string& arg = args[index];
    // The number of file arguments before this one. The keyword itself is never stored in
    // positional, so "LOGO a b c" ends with three entries.
    std::size_t taken = cl.positional.size();
    if (taken >= 3) {
        reject(cl, rejected(arg, "too many file arguments (at most three)"));
        return;
    }
    // For "GETVGA bios.rom out.bin extra" taken is 2 when "extra" arrives, which meets the limit
    // of 2 and is refused. Modes with a limit of 0 fall under the general limit of three above.
    if (const std::size_t limit = files_taken_by(cl.mode); limit != 0 && taken >= limit) {
        reject(cl, rejected(arg, file_list_of(cl.mode)));
        return;
    }
    if (arg.size() > max_file_argument) {
        reject(cl, rejected(arg, "a file argument has at most " + std::to_string(max_file_argument) + " bytes"));
        return;
    }
    // Once the mode is set, every argument that gets here is a file name, even one spelled like a
    // keyword.
    if (taken >= 1 || cl.mode != RunMode::Unset) {
        cl.positional.push_back(arg);
        // USER with one file lists the area; a second file turns the run into adding, which also
        // needs an output. taken still holds the count from before the push, so 1 means that this
        // is the second file.
        if (taken == 1 && cl.mode == RunMode::UserList) {
            cl.mode = RunMode::UserAdd;
            cl.flags |= NeedRom | NeedSecondInput | NeedOutput;
        }
        return;
    }
    if (keyword_is(arg, "LOGO")) {
        cl.mode = RunMode::Logo;
        cl.flags |= NeedRom | NeedSecondInput | NeedOutput;
    } else if (keyword_is(arg, "DARK")) {
        cl.mode = RunMode::Dark;
        cl.flags |= NeedRom | NeedOutput;
    } else if (keyword_is(arg, "VGA")) {
        cl.mode = RunMode::Vga;
        cl.flags |= NeedRom | NeedSecondInput | NeedOutput;
    } else if (keyword_is(arg, "USER")) {
        cl.mode = RunMode::UserList;
        cl.flags |= NeedRom;
    } else if (keyword_is(arg, "INFO")) {
        cl.mode = RunMode::Info;
        cl.flags |= NeedRom;
    } else if (keyword_is(arg, "GETLOGO")) {
        cl.mode = RunMode::GetLogo;
        cl.flags |= NeedRom | NeedOutput;
    } else if (keyword_is(arg, "GETVGA")) {
        cl.mode = RunMode::GetVga;
        cl.flags |= NeedRom | NeedOutput;
    } else {
        // A keyword further on means the order is wrong; else it is misspelt or missing.
        bool keyword_later = false;
        // "bios.rom LOGO" is told that the keyword comes first, while "LOGOS bios.rom" is told
        // that its first word is not a keyword.
        for (std::size_t i = index + 1; i < args.size(); ++i) keyword_later = keyword_later || is_keyword(args[i]);
        reject(cl, rejected(arg, keyword_later ? std::string("the function keyword (") + keyword_list + ") comes first"
                                               : std::string("not a function keyword (") + keyword_list + ")"));
    }
}

// What a function still needs when its file arguments run short.
std::string missing_files(const CommandLine& cl) {
    switch (cl.mode) {
    case RunMode::Logo:
        return "LOGO needs a ROM file, a BMP file and an output file";
    case RunMode::Dark:
        return "DARK needs a ROM file and an output file";
    case RunMode::Vga:
        return "VGA needs a ROM file, a VGA BIOS file and an output file";
    case RunMode::UserAdd:
        return "USER with two files: adding needs an output file too";
    case RunMode::UserList:
        return "USER needs a ROM file";
    case RunMode::Info:
        return "INFO needs a ROM file";
    case RunMode::GetLogo:
        return "GETLOGO needs a ROM file and a BMP file to write";
    case RunMode::GetVga:
        return "GETVGA needs a ROM file and a file to write";
    case RunMode::Unset:
        break;
    }
    return "no function given";
}

std::optional<std::string> positional_at(const CommandLine& cl, std::size_t i) {
    // A missing argument becomes an unset name instead of an error, and the Need test at the end
    // of parse_command_line finds it there.
    if (i < cl.positional.size()) return cl.positional[i];
    return std::nullopt;
}

}  // namespace

usercode::UsercodeOptions usercode_options(const CommandOptions& o) {
    usercode::UsercodeOptions u;
    u.usercode_id = o.usercode_id;
    u.revision = o.revision;
    u.exec_type = o.exec_type;
    u.load_time = o.load_time;
    u.exec_time = o.exec_time;
    u.load_address = o.load_address;
    u.entry_point = o.entry_point;
    return u;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.flags &= static_cast<std::uint16_t>(~SyntaxError);
    bool switches_end = false;  // after "--" every argument is the keyword or a file argument
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Stops at the first fault, so later arguments can no longer change the mode, the options
        // or the flags. A --help before the fault is kept, one after it is not seen.
        if (cl.has(SyntaxError)) break;
        const std::string& arg = args[i];
        const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
        // An empty argument goes the way of file arguments and so keeps its place in the order
        // instead of being dropped.
        if (switches_end || arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
            take_file_argument(args, i, cl);
        } else if (arg.starts_with("--")) {
            // Long options are tested before the single "-", which would otherwise read the second
            // dash as a switch letter. They are compared exactly, so "--HELP" is refused although
            // "-H" is valid.
            if (arg == "--") {
                switches_end = true;
            } else if (arg == "--help") {
                cl.flags |= Help;
            } else if (arg == "--version") {
                cl.flags |= Version;
            } else {
                reject(cl, rejected(arg, "not an option (--help, --version or --)"));
            }
        } else if (arg[0] == '-') {
            std::string detail = apply_switch(arg, next, cl);
            if (!detail.empty()) reject(cl, std::move(detail));
        } else {
            // A path such as /home/me/bios.rom or /ld_test/bios.rom is a file
            // argument: "/" starts a switch only in a valid form without a further "/".
            CommandLine trial = cl;
            // The switch is tried on a copy, which replaces cl only if the form is valid. "/r1F"
            // sets the revision, while "/r" alone or "/zz" fails as a switch and is taken as a
            // file argument without an error of its own. The search starts at position 1 to pass
            // over the leading slash.
            if (arg.find('/', 1) == std::string::npos && apply_switch(arg, next, trial).empty()) {
                cl = std::move(trial);
            } else {
                take_file_argument(args, i, cl);
            }
        }
    }

    // positional is given its meaning here: the ROM file comes first, and the output file last
    // where there is one. Only LOGO gets both work file names; DARK and VGA get just the TMP name,
    // and the other functions leave both unset.
    switch (cl.mode) {
    case RunMode::Logo:
        cl.rom_name = positional_at(cl, 0);
        cl.second_name = positional_at(cl, 1);
        cl.output_name = positional_at(cl, 2);
        cl.pgx_name = pgx_work_name;
        cl.tmp_name = tmp_work_name;
        break;
    case RunMode::Dark:
        cl.rom_name = positional_at(cl, 0);
        cl.output_name = positional_at(cl, 1);
        cl.tmp_name = tmp_work_name;
        break;
    case RunMode::Vga:
        cl.rom_name = positional_at(cl, 0);
        cl.second_name = positional_at(cl, 1);
        cl.output_name = positional_at(cl, 2);
        cl.tmp_name = tmp_work_name;
        break;
    case RunMode::UserAdd:
        cl.rom_name = positional_at(cl, 0);
        cl.second_name = positional_at(cl, 1);
        cl.output_name = positional_at(cl, 2);
        break;
    case RunMode::UserList:
    case RunMode::Info:
        cl.rom_name = positional_at(cl, 0);
        break;
    case RunMode::GetLogo:
    case RunMode::GetVga:
        cl.rom_name = positional_at(cl, 0);
        cl.output_name = positional_at(cl, 1);
        break;
    case RunMode::Unset:
        // Asking for help or the version is enough without a function. If the first argument was
        // already refused, reject keeps that reason and this one is dropped.
        if (!cl.has(Help) && !cl.has(Version)) reject(cl, missing_files(cl));
        break;
    }

    // For "DARK bios.rom" NeedOutput is set but output_name is not, so the detail says what DARK
    // needs. Help does not lift this test: "DARK --help" comes back with both Help and SyntaxError
    // set.
    if ((cl.has(NeedRom) && !cl.rom_name) || (cl.has(NeedSecondInput) && !cl.second_name) ||
        (cl.has(NeedOutput) && !cl.output_name)) {
        reject(cl, missing_files(cl));
    }
    return cl;
}

}  // namespace zozo::cli
