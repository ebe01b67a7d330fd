#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "core/failure.hpp"

namespace zozo {

// A zero-filled block of `size` bytes; an allocation failure ends the run with
// "Memory allocation error". A size of 0 yields a valid empty block.
inline std::vector<std::uint8_t> checked_alloc(std::size_t size) {
    try {
        return std::vector<std::uint8_t>(size);
    } catch (const std::bad_alloc&) {
        throw Failure("Memory allocation error", ExitCode::Memory);
    }
}

}  // namespace zozo
