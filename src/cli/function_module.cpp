#include "cli/functions.hpp"
#include "cli/run.hpp"
#include "core/failure.hpp"

namespace zozo::cli {

void run_dark(Run&) { throw Failure("Internal error: DARK is not built yet", ExitCode::Usage); }
void run_logo(Run&) { throw Failure("Internal error: LOGO is not built yet", ExitCode::Usage); }
void run_vga(Run&) { throw Failure("Internal error: VGA is not built yet", ExitCode::Usage); }

}  // namespace zozo::cli
