#pragma once

// Pseudo-random test data: the same bytes for the same arguments on every
// machine (std::mt19937 is fully defined by the standard).

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zozo::test {

// `n` bytes of every value: what compresses worst.
inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// `n` bytes of the values 0 to 6 only, so that they compress well (0x9600 of
// them fit the 32 KiB of a VGA BIOS module).
inline std::vector<std::uint8_t> few_valued_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 7);
    return b;
}

}  // namespace zozo::test
