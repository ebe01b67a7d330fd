#pragma once

// Adding a module to the usercode area: checking the module file and the
// descriptor values, building the descriptor, writing the new ROM image.

#include <array>
#include <cstdint>

#include "core/image_reader.hpp"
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

// The new descriptor and the values it was made from.
struct PreparedEntry {
    UsercodeEntry entry;       // checksum set
    UsercodeOptions options;   // as given, with the defaults filled in
    std::uint32_t module_size = 0;
};

// Checks the module file and the options against the area, in this order:
// the file against its execution type (NotOptionRom for a type 0 file that
// is not an option ROM, naming the first test it fails: signature, size
// byte, size a multiple of 2048, checksum; UnsupportedType for a type other
// than 0, 1 and 4), the space (NoSpace), the entry point (BadEntryPoint) and
// the POST progress codes (BadPostCode); throws at the first test that
// fails. Returns the new descriptor for the module placed at data_end.
PreparedEntry prepare_usercode_entry(const UsercodeLayout& layout, const UsercodeOptions& options, ImageReader& module);

// Whether a module of `module_size` bytes can be written where `layout`
// puts it in an image of `rom_size` bytes: positions that wrapped past 4 GiB
// (NoSpace for the data) and a descriptor that would reach past the end of
// the ROM (NoSpace for the descriptor) are refused.
void check_usercode_layout(const UsercodeLayout& layout, std::uint64_t module_size, std::uint64_t rom_size);

// Writes to `out` a copy of the ROM image with the module placed at data_end,
// the end descriptor moved 32 bytes down and `entry` in its old place, after
// check_usercode_layout; nothing is written when that refuses.
void write_usercode_rom(const UsercodeLayout& layout, const UsercodeEntry& entry, ImageReader& rom,
                        ImageReader& module, ByteSink& out);

}  // namespace zozo::usercode
