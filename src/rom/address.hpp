#pragma once

#include <cstdint>

namespace zozo::rom {

// ROM pointers are addresses of the ROM in the memory map; only their low
// bits count. The file offset of a pointer is pointer AND this mask: the
// ROM file's size rounded down to a multiple of 65,536, minus 1 (wrapping,
// so a file under 64 KiB uses pointers unchanged).
inline std::uint32_t address_mask_for(std::uint32_t rom_size) { return (rom_size & 0xFFFF0000u) - 1u; }

}  // namespace zozo::rom
