#pragma once

// The words of the results that the command line and the page show alike.

#include <string>

#include "rom/payload.hpp"

namespace zozo::ops {

// INFO's check column of a module: "ok" or why it fails.
std::string module_check_text(const rom::ModuleCheck& check);

}  // namespace zozo::ops
