#pragma once

namespace zozo::cli {

struct Run;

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
