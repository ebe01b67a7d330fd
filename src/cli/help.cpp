#include "cli/help.hpp"

#include <array>
#include <string>

#include "ops/functions.hpp"
#include "zozo_version.hpp"

namespace zozo::cli {

namespace {

// The pages are passed as an argument to "%s", not as the format, so a percent sign in the text
// would print as it stands.
constexpr const char* page_1 =
    "\n"
    "The ZOZO tool can be used to replace the darkboot logo or the VGA BIOS\n"
    "within a system BIOS ROM file. The logo file must be in BMP format. The VGA\n"
    "BIOS file must be in binary format. Furtheron ZOZO allows to add usercode\n"
    "to a BIOS ROM file.\n";

// The second page lists the functions that change an image, the fifth those
// that read one; their entries come from the function table.
constexpr const char* page_2_head =
    "\n"
    "Syntax:\n"
    "   ZOZO <function> [function parameters] [options]\n"
    "\n"
    "Supported functions and their parameters:\n";

constexpr const char* page_3 =
    "\n"
    "Options:\n"
    "   -at<num>   which of several usercode modules with one ID (from 1)\n"
    "   -b         batch mode / no user queries if possible\n"
    "   -ent<hex>  optional usercode entry point (up to eight hex digits)\n"
    "   -etim<num> usercode execution time (see POST progress codes)\n"
    "   -etyp<num> usercode execution type (see usercode types)\n"
    "   -h|-?      display help text\n"
    "   -id<xxxx>  optional usercode ID (up to four printable characters)\n"
    "   -la<hex>   optional usercode load address (up to eight hex digits)\n"
    "   -ld        display BMP file\n"
    "   -lp        darkboot logo includes a custom color palette\n"
    "   -ltim<num> usercode load time (see POST progress codes)\n"
    "   -lx<num>   X-coordinate (decimal) of darkboot logo upper left corner\n"
    "   -ly<num>   Y-coordinate (decimal) of darkboot logo upper left corner\n"
    "   -n         suppress copyright message\n"
    "   -r<xx>     optional usercode revision (two hex digits)\n"
    "   -s         silent mode / no console output except error messages\n"
    "   -v         verbose mode / additional diagnostic output\n";

constexpr const char* page_4 =
    "\n"
    "POST progress codes:\n"
    "   00         no load/execution of usercode\n"
    "   01         after memory initialization\n"
    "   02         before CMOS test\n"
    "   03         before video initialization\n"
    "   04         after video initialization\n"
    "   05         before OPROM scan\n"
    "   06         after OPROM scan\n"
    "   07         before CMOS setup utility\n"
    "   08         CMOS OEM setup\n"
    "   09         before OS boot (INT19h)\n"
    "\n"
    "Usercode types:\n"
    "   00         OPROM format\n"
    "   01         free binary format\n"
    "   04         boot loader\n";

constexpr const char* page_5_head =
    "\n"
    "Functions that read an image:\n";

constexpr const char* page_5_tail =
    "\n"
    "LOGO reads PNG and BMP pictures of any size and colours, with these options:\n"
    "   -dither    spread each pixel's colour error over its neighbours\n"
    "   -fit       scale a picture larger than 640 x 480 down to fit, pad its\n"
    "              width to a multiple of 8\n"
    "\n"
    "For scripts:\n"
    "   --json     one JSON document on standard output instead of the text\n"
    "   --dry-run  a function that writes an image does everything but write it\n"
    "\n"
    "Every image written is read back and checked before it is put in place.\n"
    "Exit code 8: INFO found a module that fails its check, or a new image\n"
    "failed its check (nothing is written then).\n";

// One fewer than the pages, because nothing follows the last page.
constexpr const char* prompts[4] = {
    "\nPress any key for the systax description . . . ",
    "\nPress any key for the options description . . . ",
    "\nPress any key for description of POST progress codes and usercode types . . . ",
    "\nPress any key for the functions that read an image . . . ",
};

// The entries of one help page's functions, each keyword with its
// parameters and a line on what it does, a blank line between them.
std::string function_entries(ops::HelpPage page) {
    std::string text;
    for (const ops::FunctionRow& function : ops::functions()) {
        if (function.help_page != page) continue;
        if (!text.empty()) text += "\n";
        std::string keyword(function.keyword);
        keyword.resize(11, ' ');
        text += "   " + keyword + std::string(function.help_form) + "\n              " + std::string(function.help_text) +
                "\n";
    }
    return text;
}

std::array<std::string, 5> help_pages() {
    return {page_1, page_2_head + function_entries(ops::HelpPage::functions), page_3, page_4,
            page_5_head + function_entries(ops::HelpPage::reading) + page_5_tail};
}

}  // namespace

void print_banner(const CommandLine& cl, const platform::Console& console) {
    // SyntaxError outweighs both switches: Silent alone prints nothing, Silent with SyntaxError
    // prints the banner.
    if (cl.has(SyntaxError) || !(cl.has(Silent) || cl.has(NoBanner))) {
        console.print("\nZOZO.EXE Version %d.%d\n", version_major, version_minor);
        console.print("Copyright (C) 2026 The ZOZO developers. Free to use at your own risk.\n");
    }
}

void print_version(const platform::Console& console) {
    console.print("ZOZO.EXE Version %d.%d\n", version_major, version_minor);
}

bool show_help(const CommandLine& cl, const platform::Console& console, const std::function<void()>& wait_key,
               bool input_is_terminal) {
    if (!cl.has(Help)) return false;
    const bool pauses = !cl.has(Batch) && !(input_is_terminal && !console.terminal());
    const std::array<std::string, 5> pages = help_pages();
    for (int i = 0; i < 5; ++i) {
        console.print("%s", pages[i].c_str());
        if (i < 4 && pauses) {
            console.print("%s", prompts[i]);
            std::fflush(console.file());
            wait_key();
            console.print("\n");
        }
    }
    return true;
}

std::string help_text() {
    std::string text;
    for (const std::string& page : help_pages()) text += page;
    return text;
}

}  // namespace zozo::cli
