#include "cli/command_line.hpp"

#include <cctype>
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
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ascii_upper(text[i]) != prefix[i]) return false;
    }
    return true;
}

// 1 to max_digits hex digits, built in 32 bits; `value` changes only on success.
bool parse_hex(std::string_view text, std::size_t max_digits, std::uint32_t& value) {
    if (text.empty() || text.size() > max_digits) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (!is_hex_digit(c)) return false;
        char u = ascii_upper(c);
        std::uint32_t digit = u <= '9' ? static_cast<std::uint32_t>(u - '0') : static_cast<std::uint32_t>(u - 'A' + 10);
        v = v * 16 + digit;
    }
    value = v;
    return true;
}

// One or more decimal digits, built in 32 bits with wrap-around; the low 16 bits are kept.
bool parse_decimal(std::string_view text, std::uint16_t& value) {
    if (text.empty()) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (!is_decimal_digit(c)) return false;
        v = v * 10u + static_cast<std::uint32_t>(c - '0');
    }
    value = static_cast<std::uint16_t>(v);
    return true;
}

bool parse_hex8(std::string_view text, std::uint8_t& field) {
    std::uint32_t v;
    if (!parse_hex(text, 2, v)) return false;
    field = static_cast<std::uint8_t>(v);
    return true;
}

// Applies one switch (the text after its "-" or "/"); false if the form is rejected.
// Only a valid form changes the command line.
bool apply_switch(std::string_view sw, CommandLine& cl) {
    if (sw.empty()) return false;
    char letter = ascii_upper(sw[0]);
    std::string_view rest = sw.substr(1);
    CommandOptions& o = cl.options;
    switch (letter) {
    case 'H':
    case '?':
        if (!rest.empty()) return false;
        cl.flags |= Help;
        return true;
    case 'B':
    case 'N':
    case 'S':
    case 'V': {
        if (!rest.empty()) return false;
        std::uint16_t bit = letter == 'B' ? Batch : letter == 'N' ? NoBanner : letter == 'S' ? Silent : Verbose;
        cl.flags |= bit;
        return true;
    }
    case 'E':
        if (starts_with_name(rest, "NT")) return parse_hex(rest.substr(2), 8, o.entry_point);
        if (starts_with_name(rest, "TIM")) return parse_hex8(rest.substr(3), o.exec_time);
        if (starts_with_name(rest, "TYP")) return parse_hex8(rest.substr(3), o.exec_type);
        return false;
    case 'I': {
        if (!starts_with_name(rest, "D")) return false;
        std::string_view id = rest.substr(1);
        if (id.empty() || id.size() > 4) return false;
        o.usercode_id = {' ', ' ', ' ', ' '};
        for (std::size_t i = 0; i < id.size(); ++i) o.usercode_id[i] = static_cast<std::uint8_t>(id[i]);
        return true;
    }
    case 'L':
        if (starts_with_name(rest, "A")) return parse_hex(rest.substr(1), 8, o.load_address);
        if (starts_with_name(rest, "D")) {
            o.preview = true;
            return true;
        }
        if (starts_with_name(rest, "P")) {
            o.custom_palette = true;
            return true;
        }
        if (starts_with_name(rest, "TIM")) return parse_hex8(rest.substr(3), o.load_time);
        if (starts_with_name(rest, "X")) return parse_decimal(rest.substr(1), o.logo_x);
        if (starts_with_name(rest, "Y")) return parse_decimal(rest.substr(1), o.logo_y);
        return false;
    case 'R':
        return parse_hex8(rest, o.revision);
    default:
        return false;
    }
}

bool keyword_is(std::string_view arg, std::string_view keyword) {
    return arg.size() == keyword.size() && starts_with_name(arg, keyword);
}

void take_file_argument(const std::string& arg, CommandLine& cl) {
    std::size_t taken = cl.positional.size();
    if (taken >= 3 || arg.size() > max_file_argument) {
        cl.flags |= SyntaxError;
        return;
    }
    if (taken >= 1 || cl.mode != RunMode::Unset) {
        cl.positional.push_back(arg);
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
    } else {
        cl.flags |= SyntaxError;
    }
}

std::optional<std::string> positional_at(const CommandLine& cl, std::size_t i) {
    if (i < cl.positional.size()) return cl.positional[i];
    return std::nullopt;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.flags &= static_cast<std::uint16_t>(~SyntaxError);
    for (const std::string& arg : args) {
        if (cl.has(SyntaxError)) break;
        if (!arg.empty() && arg[0] == '-') {
            if (!apply_switch(std::string_view(arg).substr(1), cl)) cl.flags |= SyntaxError;
        } else if (!arg.empty() && arg[0] == '/') {
            // An absolute path is a file argument unless it is a valid switch form.
            CommandLine trial = cl;
            if (apply_switch(std::string_view(arg).substr(1), trial)) {
                cl = std::move(trial);
            } else {
                take_file_argument(arg, cl);
            }
        } else {
            take_file_argument(arg, cl);
        }
    }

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
        cl.rom_name = positional_at(cl, 0);
        break;
    case RunMode::Unset:
        if (!cl.has(Help)) cl.flags |= SyntaxError;
        break;
    }

    if ((cl.has(NeedRom) && !cl.rom_name) || (cl.has(NeedSecondInput) && !cl.second_name) ||
        (cl.has(NeedOutput) && !cl.output_name)) {
        cl.flags |= SyntaxError;
    }
    return cl;
}

}  // namespace zozo::cli
