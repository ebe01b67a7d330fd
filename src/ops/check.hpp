#pragma once

// The steps every writing operation shares around its write.

#include <cstdint>
#include <vector>

#include "core/byte_io.hpp"
#include "ops/staging.hpp"

namespace zozo::ops {

// An input that should hold what goes into the image but holds nothing is
// ZeroLengthFile.
void require_content(const ByteSource& input);

// The output as written, read back before anything is checked: it must have
// `expected_size` bytes. Starts its way to disk, which goes on while the
// caller checks it.
ByteSource& read_back(Output& output, std::uint64_t expected_size);

// Writes `bytes` as the whole output and checks what was written.
void write_checked(Output& output, const std::vector<std::uint8_t>& bytes);

}  // namespace zozo::ops
