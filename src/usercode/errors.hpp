#pragma once

// The failures of the usercode area, of adding a module to it and of
// choosing and removing one, with their facts.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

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

// No module of the area has the ID asked for.
struct NoModuleWithId {
    std::array<std::uint8_t, 4> id{};
};

// The ID asked for does not name one module: several have it and no place
// among them was given, or the place given (`at`, from 1) is past the last of
// them. `positions` are the file positions of their data, in listing order.
struct ModuleNotChosen {
    std::array<std::uint8_t, 4> id{};
    std::vector<std::uint32_t> positions;
    std::optional<std::uint32_t> at;
};

// The module cannot be taken out without harming the others: its data lie
// outside the area's module data, they overlap the data of another module,
// or the module data reach over the descriptors.
struct CannotRemove {
    enum class Problem {
        outside_data,      // the data of the module at `pos` (`size` bytes) lie outside [`from`, `to`)
        overlaps,          // its data overlap those of the module whose data start at `other`
        over_descriptors,  // the module data end at `to`, past the end descriptor at `other`
    };
    Problem problem;
    std::array<std::uint8_t, 4> id{};
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t other = 0;
};

using Facts = std::variant<NoArea, CorruptedArea, NotOptionRom, NoSpace, UnsupportedType, BadEntryPoint, BadPostCode,
                           NoModuleWithId, ModuleNotChosen, CannotRemove>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "usercode error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

}  // namespace zozo::usercode
