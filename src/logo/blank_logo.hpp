#pragma once

// The blank logo that DARK puts into an image, for a boot screen that stays
// black: a 640 x 480 PGX picture without palette whose four planes are all
// zero, and its compressed form as the logo module stores it.

#include <array>
#include <cstdint>
#include <vector>

namespace zozo::logo {

// The PGX file: 153,618 bytes.
std::vector<std::uint8_t> blank_logo();
inline constexpr std::uint32_t blank_logo_size = 153618;

// The LH5 payload of the PGX file: its length, the stream, the final byte.
extern const std::array<std::uint8_t, 111> blank_logo_payload;

}  // namespace zozo::logo
