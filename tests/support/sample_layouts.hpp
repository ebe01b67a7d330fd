#pragma once

// The sample ROM (examples/sample.rom) and layouts made from it in which its
// structures overlap: the usercode area moved, another area written, module
// footprints changed.
//
// The sample: modules at 0x400, 0x2000, 0x4000 (the logo, footprint to
// 0xE01B), 0x10000 (the VGA BIOS, to 0x1801B) and 0x18020 (to 0x27FFB); the
// control block at 0x3E000; the usercode area at 0x28000 (Space 0x8000,
// NIC1 at 0x28010, 0x800 bytes; its descriptors at 0x2FFE0 and 0x2FFC0).

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/process.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {

inline constexpr std::uint32_t kSampleArea = 0x28000;
inline constexpr std::uint32_t kSampleSpace = 0x8000;

inline std::vector<std::uint8_t> sample_rom() {
    return read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
}

inline std::vector<std::uint8_t> without_area(std::vector<std::uint8_t> image) {
    std::fill(image.begin() + kSampleArea, image.begin() + kSampleArea + kSampleSpace, std::uint8_t{0xFF});
    return image;
}

// The sample's area moved to `to`: its header and module data, and its two
// descriptors at the top, copied over what is there; wiped where it was.
inline std::vector<std::uint8_t> area_moved(std::uint32_t to) {
    const std::vector<std::uint8_t> original = sample_rom();
    std::vector<std::uint8_t> image = without_area(original);
    const auto copy = [&](std::uint32_t from, std::uint32_t count) {
        std::copy(original.begin() + kSampleArea + from, original.begin() + kSampleArea + from + count,
                  image.begin() + to + from);
    };
    copy(0, 0x810);
    copy(kSampleSpace - 64, 64);
    return image;
}

// An area header at `start` of `space` bytes and `descriptors` from the top
// down, the end descriptor below them; no module data is written.
inline std::vector<std::uint8_t> with_area(std::vector<std::uint8_t> image, std::uint32_t start, std::uint32_t space,
                                           const std::vector<RawDescriptor>& descriptors) {
    put_area_header(image, start, {.space = space});
    std::uint32_t e = start + space - 32;
    for (const RawDescriptor& d : descriptors) {
        put_descriptor(image, e, d);
        e -= 32;
    }
    put_descriptor(image, e, RawDescriptor{});
    return image;
}

// The descriptor of a free binary of `size` bytes at `offset` in its area.
inline RawDescriptor module_at(std::uint32_t offset, std::uint32_t size, char id = 'A') {
    RawDescriptor d;
    d.id = {'M', 'O', 'D', static_cast<std::uint8_t>(id)};
    d.offset = offset;
    d.size = size;
    d.et = 1;
    d.load_address = 0x7C00;
    return d;
}

// The layout of an area whose free bytes lie over the logo's payload: the
// sample without its area, an area at 0x3100 (Space 0xCE00) whose one
// module's data ends at 0x401B, the logo's first payload byte.
inline std::vector<std::uint8_t> area_over_logo_payload() {
    return with_area(without_area(sample_rom()), 0x3100, 0xCE00, {module_at(0x10, 0x401B - 0x3110)});
}

}  // namespace zozo::test
