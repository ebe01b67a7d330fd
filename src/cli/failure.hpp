#pragma once

// The failures the command line raises itself: its own refusals (an output
// that is one of the inputs) and the errors of its files.

#include "core/error.hpp"
#include "ops/errors.hpp"

namespace zozo::cli {

using ops::ExitCode;
using ops::Failure;

}  // namespace zozo::cli
