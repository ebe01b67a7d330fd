#pragma once

// A ROM image as the format code reads it: its bytes, through the reader
// that keeps what was read, and the rule that turns ROM pointers into file
// offsets.

#include <cstdint>

#include "core/image_reader.hpp"

namespace zozo::rom {

// ROM pointers are addresses of the ROM in the memory map; only their low
// bits count. The file offset of a pointer is pointer AND this mask: the
// ROM file's size rounded down to a multiple of 65,536, minus 1 (wrapping,
// so a file under 64 KiB uses pointers unchanged).
inline std::uint32_t address_mask_for(std::uint32_t rom_size) { return (rom_size & 0xFFFF0000u) - 1u; }

class Image {
public:
    // With the mask of the image's size.
    explicit Image(ImageReader& bytes) : Image(bytes, address_mask_for(bytes.size())) {}
    Image(ImageReader& bytes, std::uint32_t address_mask) : bytes_(&bytes), mask_(address_mask) {}

    ImageReader& bytes() const { return *bytes_; }
    std::uint32_t size() const { return bytes_->size(); }
    std::uint32_t address_mask() const { return mask_; }
    // The file offset a ROM pointer stands for.
    std::uint32_t offset_of(std::uint32_t pointer) const { return pointer & mask_; }

private:
    ImageReader* bytes_;
    std::uint32_t mask_;
};

}  // namespace zozo::rom
