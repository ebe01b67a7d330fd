#pragma once

// The failures the command line raises itself: its own refusals (an output
// that is one of the inputs) and the errors of its files.

#include <string>
#include <utility>

#include "core/error.hpp"
#include "ops/errors.hpp"

namespace zozo::cli {

using ops::ExitCode;
using ops::Failure;

// An input or work file that should hold what goes into the image but holds
// nothing: "Invalid zero length file detected", naming it.
inline ops::Error zero_length_file(std::string name) { return ops::Error(ops::ZeroLengthFile{std::move(name)}); }

}  // namespace zozo::cli
