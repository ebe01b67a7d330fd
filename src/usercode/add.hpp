#pragma once

// Adding a module to the usercode area: checking the module file and the
// descriptor values, building the descriptor, writing the new ROM image.

#include <array>
#include <cstdint>

#include "platform/console.hpp"
#include "platform/stream.hpp"
#include "usercode/area.hpp"

namespace zozo::usercode {

// Execution types.
inline constexpr std::uint8_t exec_type_oprom = 0;
inline constexpr std::uint8_t exec_type_binary = 1;
inline constexpr std::uint8_t exec_type_boot_loader = 4;

inline constexpr std::uint32_t default_oprom_entry = 3;
inline constexpr std::uint32_t default_load_address = 0x7C00;
inline constexpr std::uint8_t last_post_code = 9;

// The values of the new descriptor as given on the command line. A zero entry
// point (type 0) or load address (types 1 and 4) counts as not given and is
// replaced by its default.
struct UsercodeOptions {
    std::array<std::uint8_t, 4> usercode_id{{' ', ' ', ' ', ' '}};
    std::uint8_t revision = 0;
    std::uint8_t exec_type = 0;
    std::uint8_t load_time = 5;
    std::uint8_t exec_time = 0;
    std::uint32_t load_address = 0;
    std::uint32_t entry_point = 0;
};

// Checks the module file `second_in` (of `second_size` bytes) and the options
// against the area, fills in the defaults (in `options` itself) and returns the
// new descriptor with its checksum set. With `verbose`, prints the values and
// the descriptor. Throws Failure at the first test that fails.
UsercodeEntry prepare_usercode_entry(const UsercodeLayout& layout, UsercodeOptions& options,
                                     platform::Stream& second_in, std::uint32_t second_size, bool verbose,
                                     const platform::Console& console);

// Writes to `out` a copy of the ROM image with the module placed at data_end,
// the end descriptor moved 32 bytes down and `entry` in its old place.
void write_usercode_rom(const UsercodeLayout& layout, const UsercodeEntry& entry, platform::Stream& rom_in,
                        platform::Stream& second_in, platform::Stream& out, std::uint32_t rom_size,
                        std::uint32_t second_size);

}  // namespace zozo::usercode
