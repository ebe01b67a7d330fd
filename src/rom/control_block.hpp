#pragma once

// The search for the system control block, where the module chain starts.

#include <cstdint>
#include <optional>

#include "core/image_reader.hpp"
#include "rom/headers.hpp"
#include "rom/image.hpp"

namespace zozo::rom {

// File offset of the first signature ("B" "DORIZ") at or after `from`, found
// as a byte-by-byte scan would find it; nullopt when the scan reaches the end.
// A "B" among the last five bytes that the scan reaches is the ROM file error,
// like the read of the five bytes after it.
std::optional<std::uint32_t> find_signature(ImageReader& rom, std::uint64_t from);

// The first control block whose first-module pointer does not map to offset
// 0; nullopt when the search reaches the end of the file without one. A
// block that runs past the end of the file is the ROM file's error.
std::optional<ControlBlockAt> find_control_block(const Image& rom);

// Whether a signature ("B" "DORIZ") starts where its 128-byte block would
// overlap [from, to): a change to those bytes can make or unmake that
// signature, or change the pointer that decides whether the search stops at
// it or skips it.
bool control_block_overlaps(ImageReader& rom, std::uint64_t from, std::uint64_t to);

}  // namespace zozo::rom
