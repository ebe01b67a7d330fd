#pragma once

// The usercode area of a system BIOS ROM image: a 16-byte header, module data
// growing upward behind it, and 32-byte descriptors growing downward from the
// top of the area, the lowest of them the end descriptor ("EOF\0").

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/console.hpp"
#include "platform/stream.hpp"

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

// Finds the first valid area header in `rom_in` and walks its descriptors.
// With `list`, prints the listing; with `verbose`, dumps the header and every
// descriptor read. Throws Failure when there is no usable area.
UsercodeLayout scan_usercode_area(platform::Stream& rom_in, std::uint32_t rom_size, bool list, bool verbose,
                                  const platform::Console& console);

// Verbose dump of an area header.
void print_area_header(const platform::Console& console, const UsercodeAreaHeader& header);

// The verbose dump (when `verbose`) and the listing line (when `list`) of a descriptor.
void print_usercode_entry(const platform::Console& console, const UsercodeEntry& entry, bool list, bool verbose);

}  // namespace zozo::usercode
