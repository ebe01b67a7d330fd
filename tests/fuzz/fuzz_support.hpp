#pragma once

// What the fuzz targets share: a console that discards its output, and a
// check that stops the fuzzer with a message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ops/text.hpp"
#include "platform/console.hpp"

namespace zozo::fuzz {

using Bytes = std::vector<std::uint8_t>;

// Standard output of the code under test: /dev/null, not a terminal.
const platform::Console& null_console();
// The same as the text output of the operations layer's texts.
ops::TextOut& null_text();

// Prints "fuzz check failed: <what>" and aborts, which the fuzzer reports as
// a crash and saves the input for.
[[noreturn]] void fail(const std::string& what);
inline void check(bool condition, const char* what) {
    if (!condition) fail(what);
}

inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace zozo::fuzz
