#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/image_reader.hpp"
#include "platform/console.hpp"
#include "rom/chain.hpp"

namespace zozo::cli {

// INFO's map of an image: its size; the control block and its first-module
// pointer; one line per module in chain order with every header field, its
// type and its check ("ok" or the reason it fails); then the usercode area as
// USER lists it, or why there is none. Throws, once everything is printed,
// "BIOS ROM contains no module chain" (exit code 4) when there is no control
// block, and "BIOS ROM contains modules that fail their check" (exit code 8)
// when a check failed. The usercode area never decides the outcome.
//
// `found`, when given, receives the walk and the check of each module as far
// as the map got, for a caller that shows them in another form as well.
struct ImageMap {
    rom::ChainWalk walk;
    std::vector<rom::ModuleCheck> checks;  // per module of the walk
};
void print_image_map(const platform::Console& console, ImageReader& rom, bool verbose, ImageMap* found = nullptr);

}  // namespace zozo::cli
