#pragma once

#include "core/image_reader.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"

namespace zozo::cli {

struct Run;

// The lookup of the module of `kind` as DARK, LOGO, VGA, GETLOGO and GETVGA
// run it: with -v the heading and the "Old:" line.
rom::ModuleLookup find_module_listed(Run& run, const rom::Image& rom, rom::ModuleKind kind);

// The functions, each run after open_work_files; they throw on failure.
void run_dark(Run& run);
void run_logo(Run& run);
void run_vga(Run& run);
void run_user_list(Run& run);
void run_user_add(Run& run);
void run_info(Run& run);
void run_get_logo(Run& run);
void run_get_vga(Run& run);

}  // namespace zozo::cli
