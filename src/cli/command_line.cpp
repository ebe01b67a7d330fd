#include "cli/command_line.hpp"

#include <string_view>

namespace zozo::cli {

namespace {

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
    auto value = [&](ops::Field field, std::string_view text) {
        std::string fault = ops::field_fault(field, text);
        if (fault.empty()) {
            ops::set_field(o, field, text);
            return fault;
        }
        if (text.empty() && next && ops::field_fault(field, *next).empty()) {
            return std::string(arg) + ": the value follows the switch without a space, as in " + std::string(arg) + *next;
        }
        return rejected(arg, fault);
    };

    switch (letter) {
    case 'A':
        if (starts_with_name(rest, "T")) return value(ops::Field::at, rest.substr(1));
        return rejected(arg, "unknown switch (-at)");
    case 'H':
    case '?':
    case 'B':
    case 'N':
    case 'S':
    case 'V': {
        if (!rest.empty()) {
            const char name[] = {'-', letter == '?' ? '?' : static_cast<char>(letter - 'A' + 'a'), '\0'};
            return rejected(arg, std::string(name) + " takes no value");
        }
        std::uint16_t bit = letter == 'B'   ? Batch
                            : letter == 'N' ? NoBanner
                            : letter == 'S' ? Silent
                            : letter == 'V' ? Verbose
                                            : Help;
        cl.flags |= bit;
        return {};
    }
    case 'D':
        // -dither, a word of its own: nothing may follow it.
        if (starts_with_name(rest, "ITHER") && rest.size() == 5) {
            o.logo.dither = true;
            return {};
        }
        return rejected(arg, "unknown switch (-dither)");
    case 'F':
        if (starts_with_name(rest, "IT") && rest.size() == 2) {
            o.logo.fit = true;
            return {};
        }
        return rejected(arg, "unknown switch (-fit)");
    case 'E':
        if (starts_with_name(rest, "NT")) return value(ops::Field::ent, rest.substr(2));
        if (starts_with_name(rest, "TIM")) return value(ops::Field::etim, rest.substr(3));
        if (starts_with_name(rest, "TYP")) return value(ops::Field::etyp, rest.substr(3));
        return rejected(arg, "unknown switch (-ent, -etim or -etyp)");
    case 'I': {
        if (!starts_with_name(rest, "D")) return rejected(arg, "unknown switch (-id)");
        const std::string_view id = rest.substr(1);
        // No value in the next argument: it may be any text.
        if (const std::string fault = ops::field_fault(ops::Field::id, id); !fault.empty()) return rejected(arg, fault);
        ops::set_field(o, ops::Field::id, id);
        return {};
    }
    case 'L':
        if (starts_with_name(rest, "A")) return value(ops::Field::la, rest.substr(1));
        if (starts_with_name(rest, "D")) {
            o.preview = true;
            return {};
        }
        if (starts_with_name(rest, "P")) {
            o.logo.custom_palette = true;
            return {};
        }
        if (starts_with_name(rest, "TIM")) return value(ops::Field::ltim, rest.substr(3));
        if (starts_with_name(rest, "X")) return value(ops::Field::lx, rest.substr(1));
        if (starts_with_name(rest, "Y")) return value(ops::Field::ly, rest.substr(1));
        return rejected(arg, "unknown switch (-la, -ld, -lp, -ltim, -lx or -ly)");
    case 'R':
        return value(ops::Field::r, rest);
    default:
        return rejected(arg, "unknown switch letter");
    }
}

// The requirement bits of a function's file arguments.
std::uint16_t needs_of(const ops::FunctionRow& function) {
    std::uint16_t needs = 0;
    for (const ops::FileRole role : function.files) {
        needs |= role == ops::FileRole::rom      ? NeedRom
                 : role == ops::FileRole::second ? NeedSecondInput
                                                 : NeedOutput;  // the output file or folder
    }
    return static_cast<std::uint16_t>(needs);
}

// Sets SyntaxError; the first reason given is the one reported.
void reject(CommandLine& cl, std::string detail) {
    cl.flags |= SyntaxError;
    if (cl.syntax_detail.empty()) cl.syntax_detail = std::move(detail);
}

// Takes args[index] as the keyword or a file argument.
void take_file_argument(const std::vector<std::string>& args, std::size_t index, CommandLine& cl) {
    const std::string& arg = args[index];
    const std::size_t taken = cl.positional.size();
    if (taken >= 3) {
        reject(cl, rejected(arg, "too many file arguments (at most three)"));
        return;
    }
    const ops::FunctionRow* function = cl.function ? &ops::row(*cl.function) : nullptr;
    if (function && function->max_files != 0 && taken >= function->max_files) {
        reject(cl, rejected(arg, function->too_many));
        return;
    }
    if (arg.size() > max_file_argument) {
        reject(cl, rejected(arg, "a file argument has at most " + std::to_string(max_file_argument) + " bytes"));
        return;
    }
    if (taken >= 1 || function) {
        cl.positional.push_back(arg);
        if (taken == 1 && function && function->with_more_files) {
            cl.function = function->with_more_files;
            cl.flags |= needs_of(ops::row(*cl.function));
        }
        return;
    }
    if (const ops::FunctionRow* keyword = ops::find_keyword(arg)) {
        cl.function = keyword->id;
        cl.flags |= needs_of(*keyword);
        return;
    }
    // A keyword further on means the order is wrong; else it is misspelt or missing.
    bool keyword_later = false;
    for (std::size_t i = index + 1; i < args.size(); ++i) keyword_later = keyword_later || ops::find_keyword(args[i]);
    const std::string list = ops::keyword_list();
    reject(cl, rejected(arg, keyword_later ? "the function keyword (" + list + ") comes first"
                                           : "not a function keyword (" + list + ")"));
}

// What a function still needs when its file arguments run short.
std::string missing_files(const CommandLine& cl) {
    if (!cl.function) return "no function given";
    return std::string(ops::row(*cl.function).missing);
}

// Why --dry-run is refused with a function that writes no ROM image:
// "--dry-run: INFO writes no ROM image, so there is nothing to try"; a
// keyword that also writes one with more files says how many it was given.
std::string no_dry_run(const CommandLine& cl) {
    const ops::FunctionRow& function = ops::row(*cl.function);
    std::string what(function.keyword);
    for (const ops::FunctionRow& other : ops::functions()) {
        if (other.writes_image && other.keyword == function.keyword) {
            const std::size_t files = function.files.size();
            what += " with " + (files == 1 ? std::string("one file") : std::to_string(files) + " files");
            break;
        }
    }
    return rejected("--dry-run", what + " writes no ROM image, so there is nothing to try");
}

std::optional<std::string> positional_at(const CommandLine& cl, std::size_t i) {
    // A missing argument becomes an unset name instead of an error, and the Need test at the end
    // of parse_command_line finds it there.
    if (i < cl.positional.size()) return cl.positional[i];
    return std::nullopt;
}

}  // namespace

bool json_requested(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.flags &= static_cast<std::uint16_t>(~SyntaxError);
    if (json_requested(args)) cl.flags |= Json;
    bool switches_end = false;  // after "--" every argument is the keyword or a file argument
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (cl.has(SyntaxError)) break;
        const std::string& arg = args[i];
        const std::string* next = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (switches_end || arg.empty() || (arg[0] != '-' && arg[0] != '/')) {
            take_file_argument(args, i, cl);
        } else if (arg.starts_with("--")) {
            if (arg == "--") {
                switches_end = true;
            } else if (arg == "--help") {
                cl.flags |= Help;
            } else if (arg == "--version") {
                cl.flags |= Version;
            } else if (arg == "--json") {
                cl.flags |= Json;
            } else if (arg == "--dry-run") {
                cl.flags |= DryRun;
            } else {
                reject(cl, rejected(arg, "not an option (--help, --version, --json, --dry-run or --)"));
            }
        } else if (arg[0] == '-') {
            std::string detail = apply_switch(arg, next, cl);
            if (!detail.empty()) reject(cl, std::move(detail));
        } else {
            // A path such as /home/me/bios.rom or /ld_test/bios.rom is a file
            // argument: "/" starts a switch only in a valid form without a further "/".
            CommandLine trial = cl;
            if (arg.find('/', 1) == std::string::npos && apply_switch(arg, next, trial).empty()) {
                cl = std::move(trial);
            } else {
                take_file_argument(args, i, cl);
            }
        }
    }

    if (cl.function) {
        // The file arguments by their roles; one the function has no role for is ignored.
        const ops::FunctionRow& function = ops::row(*cl.function);
        for (std::size_t i = 0; i < function.files.size(); ++i) {
            switch (function.files[i]) {
            case ops::FileRole::rom: cl.rom_name = positional_at(cl, i); break;
            case ops::FileRole::second: cl.second_name = positional_at(cl, i); break;
            case ops::FileRole::output: cl.output_name = positional_at(cl, i); break;
            case ops::FileRole::folder: cl.folder_name = positional_at(cl, i); break;
            }
        }
        if (function.picture_work_file) cl.pgx_name = pgx_work_name;
        if (function.payload_work_file) cl.tmp_name = tmp_work_name;
    } else if (!cl.has(Help) && !cl.has(Version)) {
        reject(cl, missing_files(cl));
    }

    if ((cl.has(NeedRom) && !cl.rom_name) || (cl.has(NeedSecondInput) && !cl.second_name) ||
        (cl.has(NeedOutput) && !cl.output_name && !cl.folder_name)) {
        reject(cl, missing_files(cl));
    }
    // A switch the function cannot run without, named.
    if (cl.function) {
        const std::string missing = ops::missing_switch(ops::row(*cl.function), cl.options);
        if (!missing.empty()) reject(cl, missing);
    }
    if (cl.has(DryRun) && cl.function && !ops::row(*cl.function).writes_image) reject(cl, no_dry_run(cl));
    return cl;
}

}  // namespace zozo::cli
