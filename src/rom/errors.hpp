#pragma once

// The failures of the ROM structures, with their facts.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/error.hpp"

namespace zozo::rom {

enum class ModuleKind : std::uint8_t;

// The chain holds no usable module of the kind a function needs (or there is
// no chain at all).
struct NoModule {
    ModuleKind kind;
    bool control_block = true;  // false: no control block with a non-zero pointer was found
};

// The module chosen for replacement stores its payload by a method that is
// neither 0 (stored) nor 5 (LH5).
struct UnknownMethod {
    std::uint32_t pos = 0;
    std::uint8_t method = 0;
};

// A payload that cannot be turned back into its data.
struct BadPayload {
    enum class Problem {
        unknown_method,  // `method`
        too_large,       // a stored payload of `expanded` bytes, more than 16 MiB
        too_short,       // an LH5 payload of `compressed` bytes, fewer than 5
        over_footprint,  // `compressed` bytes, more than `footprint`
        length_differs,  // the payload says `declared` bytes, the header `expanded`
        undecodable,     // the decoder's `reason`
    };
    Problem problem;
    std::uint32_t pos = 0;  // the module's header
    std::uint8_t method = 0;
    std::uint32_t expanded = 0;
    std::uint32_t compressed = 0;
    std::uint32_t footprint = 0;
    std::uint32_t declared = 0;
    std::string reason;
};

// The new payload does not fit where the module is.
struct NoRoom {
    enum class Problem {
        module_past_end,  // the 27 + footprint bytes from `pos` reach past the `rom_size` bytes of the ROM
        over_footprint,   // a payload of `payload_size` bytes, more than `footprint`
    };
    Problem problem;
    std::uint32_t pos = 0;
    std::uint32_t footprint = 0;
    std::uint32_t rom_size = 0;
    std::uint32_t payload_size = 0;
};

// A file given as a VGA BIOS that does not start with the option ROM
// signature 55 AA.
struct NotVgaBios {};

using Facts = std::variant<NoModule, UnknownMethod, BadPayload, NoRoom, NotVgaBios>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "ROM structure error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

}  // namespace zozo::rom
