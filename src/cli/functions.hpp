#pragma once

#include "ops/results.hpp"

namespace zozo::cli {

struct Run;

// Runs the function of the command line on the run's files, which
// open_work_files has opened: the operation from the function table, with
// the -v lines and the -ld preview while it runs (none under --json).
// Throws on failure.
ops::Result run_function(Run& run);

// What the function prints once its operation has succeeded: warnings, the
// listing, the map, GETLOGO's line (and its -ld preview). A failure the
// result holds is thrown after what it prints.
void print_result(Run& run, const ops::Result& result);

// What a dry run would have written, on a line of its own after a blank line.
void print_dry_run(Run& run, const ops::Result& result);

}  // namespace zozo::cli
