#pragma once

// The check of a written image before it is put in place: helpers shared by
// the module and usercode checks.

#include <cstdint>
#include <string>

#include "core/bytes.hpp"
#include "core/failure.hpp"
#include "core/image_reader.hpp"

namespace zozo {

// "Verification of the new image failed" (exit code 8) with `detail` saying
// which check failed and where.
Failure verification_failure(std::string detail);

// The first check of a new image: it has the ROM's length.
void require_image_size(std::uint64_t size, std::uint64_t rom_size);

// Compares `count` bytes at `pos` of both images; throws
// verification_failure("<what> differs at 0x...") at the first difference.
void require_same_bytes(ImageReader& expected, ImageReader& actual, std::uint64_t pos, std::uint64_t count,
                        const std::string& what);

}  // namespace zozo
