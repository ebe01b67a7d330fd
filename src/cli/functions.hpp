#pragma once

namespace zozo::cli {

struct Run;

// Runs the function of the command line on the run's files, which
// open_work_files has opened: the operation from the function table, the -v
// lines and the -ld preview while it runs, then what the function prints.
// Throws on failure.
void run_function(Run& run);

}  // namespace zozo::cli
