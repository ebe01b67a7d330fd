#include "ops/functions.hpp"

#include <array>
#include <string>
#include <vector>

#include "ops/operations.hpp"

namespace zozo::ops {

namespace {

constexpr FileRole rom_only[] = {FileRole::rom};
constexpr FileRole rom_output[] = {FileRole::rom, FileRole::output};
constexpr FileRole rom_second_output[] = {FileRole::rom, FileRole::second, FileRole::output};
constexpr FileRole rom_folder[] = {FileRole::rom, FileRole::folder};

constexpr std::string_view logo_options[] = {"lx", "ly", "lp", "ld", "dither", "fit"};
constexpr std::string_view user_options[] = {"id", "r", "etyp", "ltim", "etim", "la", "ent"};
constexpr std::string_view preview_option[] = {"ld"};
constexpr std::string_view choice_options[] = {"id", "at"};

template <auto Operation>
Result run(const Request& request, Progress& progress) {
    return Operation(request, progress);
}

const std::array<FunctionRow, 11> table{{
    {Function::dark, "DARK", rom_output, 2, "DARK takes two files, the ROM file and the output file",
     "DARK needs a ROM file and an output file", std::nullopt, "",
     HelpPage::functions, "<system BIOS ROM file> <output file>", "Removes the darkboot logo for a true dark boot.",
     {}, false, true, true, run<dark>},
    {Function::logo, "LOGO", rom_second_output, 0, "", "LOGO needs a ROM file, a BMP file and an output file",
     std::nullopt, "BMP file", HelpPage::functions, "<system BIOS ROM file> <BMP file> <output file>",
     "Adds or replaces the darkboot logo.", logo_options, true, true, true, run<logo>},
    {Function::vga, "VGA", rom_second_output, 0, "", "VGA needs a ROM file, a VGA BIOS file and an output file",
     std::nullopt, "VGA BIOS file", HelpPage::functions, "<system BIOS ROM file> <VGA BIOS file> <output file>",
     "Replaces the VGA BIOS.", {}, false, true, true, run<vga>},
    {Function::user_list, "USER", rom_only, 0, "", "USER needs a ROM file", Function::user_add, "",
     HelpPage::functions, "<system BIOS ROM file>", "Shows installed usercode modules.",
     {}, false, false, false, run<user_list>},
    {Function::user_add, "USER", rom_second_output, 0, "", "USER with two files: adding needs an output file too",
     std::nullopt, "usercode file", HelpPage::functions, "<system BIOS ROM file> <usercode file> <output file>",
     "Adds usercode.", user_options, false, false, true, run<user_add>},
    {Function::info, "INFO", rom_only, 1, "INFO takes one file, the ROM file", "INFO needs a ROM file", std::nullopt,
     "", HelpPage::reading, "<system BIOS ROM file>",
     "Shows the module chain with a check of every module, and\n              the usercode area.",
     {}, false, false, false, run<info>},
    {Function::get_logo, "GETLOGO", rom_output, 2, "GETLOGO takes two files, the ROM file and the BMP file to write",
     "GETLOGO needs a ROM file and a BMP file to write", std::nullopt, "", HelpPage::reading,
     "<system BIOS ROM file> <BMP file>", "Writes the darkboot logo as a 16-colour BMP file, or PNG\n              for a name ending in .png.", preview_option, false,
     false, false, run<get_logo>},
    {Function::get_vga, "GETVGA", rom_output, 2, "GETVGA takes two files, the ROM file and the file to write",
     "GETVGA needs a ROM file and a file to write", std::nullopt, "", HelpPage::reading,
     "<system BIOS ROM file> <output file>", "Writes the VGA BIOS.", {}, false, false, false,
     run<get_vga>},
    {Function::get_user, "GETUSER", rom_output, 2, "GETUSER takes two files, the ROM file and the file to write",
     "GETUSER needs a ROM file and a file to write", std::nullopt, "", HelpPage::reading,
     "<system BIOS ROM file> <output file> -id<ID>",
     "Writes the usercode module with that ID (-at<num>: the\n              num-th of several, from the top).",
     choice_options, false, false, false, run<get_user>, Field::id},
    {Function::extract, "EXTRACT", rom_folder, 2, "EXTRACT takes two files, the ROM file and the folder to make",
     "EXTRACT needs a ROM file and a folder to make", std::nullopt, "", HelpPage::reading,
     "<system BIOS ROM file> <folder>",
     "Writes every module of the chain and every usercode module\n              into a new folder, with a list of them in index.txt.",
     {}, false, false, false, run<extract>},
    {Function::del_user, "DELUSER", rom_output, 2, "DELUSER takes two files, the ROM file and the output file",
     "DELUSER needs a ROM file and an output file", std::nullopt, "", HelpPage::reading,
     "<system BIOS ROM file> <output file> -id<ID>",
     "Removes the usercode module with that ID (-at<num>: the\n              num-th of several, from the top).",
     choice_options, false, false, true, run<del_user>, Field::id},
}};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::span<const FunctionRow> functions() { return table; }

const FunctionRow& row(Function function) {
    for (const FunctionRow& entry : table)
        if (entry.id == function) return entry;
    return table.front();
}

const FunctionRow* find_keyword(std::string_view keyword) {
    for (const FunctionRow& row : table) {
        if (row.keyword.size() != keyword.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < keyword.size() && same; ++i) same = ascii_upper(keyword[i]) == row.keyword[i];
        if (same) return &row;
    }
    return nullptr;
}

std::string keyword_list() {
    std::vector<std::string_view> keywords;
    for (const FunctionRow& row : table)
        if (keywords.empty() || keywords.back() != row.keyword) keywords.push_back(row.keyword);
    std::string list;
    for (std::size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) list += i + 1 == keywords.size() ? " or " : ", ";
        list += keywords[i];
    }
    return list;
}

std::string_view default_name(const FunctionRow& function, FileRole role) {
    switch (role) {
    case FileRole::rom: return "ROM file";
    case FileRole::second: return function.second_name;
    case FileRole::output: return "output file";
    case FileRole::folder: return "folder";
    }
    return "";
}

std::string missing_switch(const FunctionRow& function, const Options& options) {
    if (!function.required || given(options, *function.required)) return {};
    const std::string keyword(function.keyword);
    if (*function.required == Field::id) return keyword + " needs -id<ID>, the ID of the usercode module";
    return keyword + " needs " + switch_of(*function.required);
}

}  // namespace zozo::ops
