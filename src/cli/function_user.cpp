#include "cli/functions.hpp"
#include "cli/run.hpp"
#include "core/failure.hpp"

namespace zozo::cli {

void run_user_list(Run&) { throw Failure("Internal error: USER is not built yet", ExitCode::Usage); }
void run_user_add(Run&) { throw Failure("Internal error: USER is not built yet", ExitCode::Usage); }

}  // namespace zozo::cli
