#pragma once

// The usercode area of a system BIOS ROM image: a 16-byte header, module data
// growing upward behind it, and 32-byte descriptors growing downward from the
// top of the area, the lowest of them the end descriptor ("EOF\0").

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/image_reader.hpp"

namespace zozo::usercode {

inline constexpr std::array<std::uint8_t, 4> area_signature{{'U', 'H', 'I', 'D'}};
inline constexpr std::array<std::uint8_t, 4> area_inverse_signature{{0xAA, 0xB7, 0xB6, 0xBB}};
inline constexpr std::array<std::uint8_t, 4> end_entry_id{{'E', 'O', 'F', 0x00}};

struct UsercodeAreaHeader {
    static constexpr std::size_t encoded_size = 16;

    std::uint8_t rev = 0;
    std::uint8_t chk = 0;
    std::uint8_t res2 = 0;
    std::uint8_t res3 = 0;
    std::array<std::uint8_t, 4> hdr_id{};
    std::array<std::uint8_t, 4> inv_id{};
    std::uint32_t space = 0;  // the whole area, header included

    static UsercodeAreaHeader decode(const std::uint8_t* bytes);
    void encode(std::uint8_t* bytes) const;
};

struct UsercodeEntry {
    static constexpr std::size_t encoded_size = 32;

    std::uint8_t srev = 0;
    std::uint8_t chk = 0;
    std::uint8_t res2 = 0;
    std::uint8_t res3 = 0;
    std::array<std::uint8_t, 4> mod_id{};
    std::uint32_t offset = 0;  // from the area's first byte
    std::uint32_t size = 0;  // module size in bytes
    std::uint8_t mrev = 0;
    std::uint8_t ld = 0;  // load time (POST progress code)
    std::uint8_t ex = 0;  // execution time (POST progress code)
    std::uint8_t et = 0;  // execution type
    std::uint32_t load_addr = 0;
    std::uint32_t entry = 0;
    std::uint32_t res1c = 0;

    static UsercodeEntry decode(const std::uint8_t* bytes);
    void encode(std::uint8_t* bytes) const;
    bool is_end() const { return mod_id == end_entry_id; }
};

// What the scan finds, for adding a module. Positions are file offsets; all
// arithmetic on them is 32-bit and wraps.
struct UsercodeLayout {
    std::uint32_t area_start = 0;
    std::uint32_t data_end = 0;       // one past the highest module byte
    std::uint32_t end_entry_pos = 0;  // the end descriptor
    std::int32_t available = 0;       // room for module data once one more descriptor is added
};

// What the scan of an area found: its header, how many descriptors the walk
// read and found sound from the top down (the last one the end descriptor
// when the walk completed), the layout for adding a module, and the failure
// that ended an incomplete walk. The descriptors are not copied: entry()
// reads one again from the image it was scanned in, which must outlive the
// record (its blocks stay held, so the bytes are those the walk checked).
struct UsercodeArea {
    std::uint32_t area_start = 0;
    UsercodeAreaHeader header;
    std::size_t count = 0;
    UsercodeLayout layout;       // meaningful when complete
    std::exception_ptr failure;  // set when the walk did not reach the end descriptor
    ImageReader* image = nullptr;

    bool complete() const { return !failure; }

    // Where descriptor `index` (0 the top one) lies: area_start + Space - 32
    // - 32 * index, wrapping.
    std::uint32_t descriptor_pos(std::size_t index) const {
        return static_cast<std::uint32_t>(area_start + header.space - 32 - 32 * static_cast<std::uint32_t>(index));
    }
    // Descriptor `index`, index < count.
    UsercodeEntry entry(std::size_t index) const;
    // Whether descriptor `index` is the end descriptor.
    bool is_end(std::size_t index) const { return complete() && index + 1 == count; }

    // The layout, or the failure that ended the walk.
    const UsercodeLayout& layout_or_throw() const {
        if (failure) std::rethrow_exception(failure);
        return layout;
    }
};

// Finds the first valid area header and walks its descriptors. No area is
// NoArea, thrown like the file errors of the search; what goes wrong on the
// walk (CorruptedArea, a walk that reaches position 32 without an end
// descriptor (NoArea), a descriptor past the end of the file) is kept in the
// result behind the descriptors read before it.
UsercodeArea scan_usercode_area(ImageReader& rom);

// The area whose header is at `area_start`, walked as scan_usercode_area
// walks the area it finds; NoArea when no valid header is there.
UsercodeArea read_usercode_area(ImageReader& rom, std::uint32_t area_start);

// The first valid area header that starts before `limit` and whose 16 bytes
// overlap [from, to): where a change to those bytes could make the search
// find an area before the one at `limit`. nullopt when there is none.
std::optional<std::uint32_t> find_area_header_in(ImageReader& rom, std::uint64_t from, std::uint64_t to,
                                                 std::uint64_t limit);

}  // namespace zozo::usercode
