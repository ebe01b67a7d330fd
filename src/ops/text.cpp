#include "ops/text.hpp"

#include "core/bytes.hpp"

namespace zozo::ops {

std::string module_check_text(const rom::ModuleCheck& check) {
    using Result = rom::ModuleCheck::Result;
    switch (check.result) {
    case Result::ok: return "ok";
    case Result::method_unknown: return "method " + std::to_string(check.method) + " unknown";
    case Result::cut_short: return "payload cut short";
    case Result::lh5_invalid: return "LH5 data invalid";
    case Result::length_differs:
        return "expands to " + std::to_string(check.value) + " bytes where the header says " +
               std::to_string(check.expected);
    case Result::over_footprint: return "payload larger than its footprint";
    case Result::footprint_past_end: return "footprint past the end of the ROM";
    case Result::covers_header: return "footprint reaches over the header at " + hex_position(check.value);
    case Result::covers_control_block: return "footprint reaches over the control block at " + hex_position(check.value);
    case Result::link_past_end: return "link past the end";
    case Result::loops_back: return "chain loops back to " + hex_position(check.value);
    }
    return "";
}

}  // namespace zozo::ops
