#pragma once

// The one table of the functions: keyword, file arguments, the words of the
// command line about them, the help entry, the options that apply, the work
// files and the operation. The command line's parser, its help pages and its
// dispatcher read it, and so does the page. A new function is a row here,
// its operation (ops/operations.hpp) and its printer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lh5/compress.hpp"
#include "logo/picture.hpp"
#include "ops/options.hpp"
#include "ops/progress.hpp"
#include "ops/results.hpp"
#include "ops/staging.hpp"

namespace zozo::ops {

enum class Function : std::uint8_t {
    dark, logo, vga, user_list, user_add, info, get_logo, get_vga, get_user, del_user, extract,
};

// What a file argument is.
enum class FileRole : std::uint8_t {
    rom,     // the ROM image read
    second,  // the second input: the BMP, the VGA BIOS, the usercode module
    output,  // the file written
    folder,  // the new folder written (EXTRACT)
};

// Where a function stands in the help.
enum class HelpPage : std::uint8_t { functions, reading };

// Everything an operation is given.
struct Request {
    ByteSource& rom;
    ByteSource* second = nullptr;  // the second input, for the functions that have one
    Output* output = nullptr;      // for the functions that write
    Staging* staging = nullptr;    // for DARK, LOGO and VGA
    lh5::Compressor* compressor = nullptr;
    Options options;
    Folder* folder = nullptr;      // for EXTRACT
    // LOGO: a picture decoded elsewhere (the page's JPEG, GIF and WebP), in
    // place of the second input's bytes; the second input, if any, names it.
    const logo::Picture* picture = nullptr;
};

struct FunctionRow {
    Function id;
    std::string_view keyword;               // matched regardless of case
    std::span<const FileRole> files;        // the file arguments in their order
    // The file arguments it takes at most (the others are refused with
    // `too_many`); 0: up to three, the ones it has no role for are ignored.
    std::size_t max_files;
    std::string_view too_many;              // "INFO takes one file, the ROM file"
    std::string_view missing;               // "DARK needs a ROM file and an output file"
    std::optional<Function> with_more_files;  // USER: a second file makes it USER adding
    std::string_view second_name;           // the second input where no name is given: "BMP file"
    HelpPage help_page;
    std::string_view help_form;             // "<system BIOS ROM file> <output file>"
    std::string_view help_text;             // "Removes the darkboot logo for a true dark boot."
    std::span<const std::string_view> options;  // the switches that apply, by their letters
    bool picture_work_file;                 // DROVWORK.PGX
    bool payload_work_file;                 // DROVWORK.TMP
    bool writes_image;                      // makes a new ROM image; a dry run applies
    Result (*run)(const Request& request, Progress& progress);
    // A switch the function does not run without (GETUSER, DELUSER: -id).
    std::optional<Field> required = std::nullopt;
};

// Every function, in the order of the help pages.
std::span<const FunctionRow> functions();
const FunctionRow& row(Function function);
// The first row whose keyword is `keyword`, regardless of case.
const FunctionRow* find_keyword(std::string_view keyword);
// "DARK, LOGO, VGA, USER, INFO, GETLOGO or GETVGA".
std::string keyword_list();

// The name of a file of the role where the caller has none: "ROM file",
// the second input's name, "output file", "folder".
std::string_view default_name(const FunctionRow& function, FileRole role);

// What a command line of `function` with `options` lacks, in the words of
// its syntax error ("GETUSER needs -id<ID>, the ID of the usercode module");
// empty when nothing. The parser and the operations ask alike.
std::string missing_switch(const FunctionRow& function, const Options& options);

}  // namespace zozo::ops
