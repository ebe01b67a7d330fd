#pragma once

// The failures of the usercode area and of adding a module to it, with their
// facts.

#include <cstdint>
#include <utility>
#include <variant>

#include "core/error.hpp"

namespace zozo::usercode {

// No valid area header, or a walk of its descriptors that leaves the area.
struct NoArea {};

// A descriptor whose SRev is not 0 or whose bytes do not sum to 0.
struct CorruptedArea {};

// A module of execution type 0 that is not an option ROM; the first test
// that fails.
struct NotOptionRom {
    enum class Test {
        signature,  // no 55 AA
        size_byte,  // the size byte says `blocks` blocks of 512, the file has `size` bytes
        multiple,   // `size` is not a multiple of 2048
        checksum,   // the 8-bit sum of its bytes is `sum`
    };
    Test test;
    std::uint32_t size = 0;
    std::uint8_t blocks = 0;
    std::uint8_t sum = 0;
};

// The module does not fit the area.
struct NoSpace {
    enum class Where {
        data,        // `needed` bytes of module data, `available` left
        descriptor,  // the new descriptor at `at` would reach past the end of the `rom_size` bytes
    };
    Where where;
    std::uint64_t needed = 0;
    std::int64_t available = 0;
    std::uint64_t at = 0;
    std::uint64_t rom_size = 0;
};

// An execution type other than 0, 1 and 4.
struct UnsupportedType {
    std::uint8_t type = 0;
};

// An entry point that does not lie inside the module.
struct BadEntryPoint {
    std::uint32_t entry = 0;
    std::uint32_t size = 0;
};

// A load or execution time past the last POST progress code.
struct BadPostCode {
    std::uint8_t load_time = 0;
    std::uint8_t exec_time = 0;
};

using Facts = std::variant<NoArea, CorruptedArea, NotOptionRom, NoSpace, UnsupportedType, BadEntryPoint, BadPostCode>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "usercode error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

}  // namespace zozo::usercode
