#pragma once

// The structures of the ROM image that hold the module chain, decoded from
// and encoded to their bytes field by field: the system control block and
// the module header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zozo::rom {

// The system control block: "B" "DORIZ", then, at offset 119, the ROM pointer
// to the first module header of the chain.
struct SystemControlBlock {
    static constexpr std::size_t size = 128;
    static constexpr std::size_t first_module_offset = 119;
    static constexpr std::array<std::uint8_t, 6> signature{{'B', 'D', 'O', 'R', 'I', 'Z'}};

    std::uint32_t first_module = 0;

    static SystemControlBlock decode(const std::uint8_t* bytes);
};

// A control block and its file offset.
struct ControlBlockAt {
    std::uint32_t offset = 0;
    SystemControlBlock block;
};

// A module header, 27 bytes, followed by the module's payload.
struct ModuleHeader {
    static constexpr std::size_t size = 27;

    std::uint32_t link = 0;                 // Link: ROM pointer to the next header
    std::uint8_t b = 0;                     // B
    std::array<std::uint8_t, 2> ver{};      // Ver
    std::uint16_t id = 0;                   // Id; the high byte is the module type
    std::uint8_t sz = 0;                    // Sz
    std::uint8_t method = 0;                // C: 0 stored, 5 LH5
    std::uint32_t dest = 0;                 // Dest
    std::uint32_t expanded = 0;             // Expanded: payload length once expanded
    std::uint32_t compressed = 0;           // Compress: payload length as stored
    std::uint32_t footprint = 0;            // FootPr: bytes reserved for the payload

    std::uint8_t type() const { return static_cast<std::uint8_t>(id >> 8); }

    static ModuleHeader decode(const std::uint8_t* bytes);
    void encode(std::uint8_t* bytes) const;
    std::array<std::uint8_t, size> encode() const;
};

// A module header met on the chain, at its file offset.
struct ChainEntry {
    std::uint32_t pos = 0;
    ModuleHeader header;
};

inline constexpr std::uint8_t method_stored = 0;
inline constexpr std::uint8_t method_lh5 = 5;
// The only footprint a VGA BIOS module may have.
inline constexpr std::uint32_t vga_footprint = 0x8000;

// The module a function replaces, by its type byte.
enum class ModuleKind : std::uint8_t { Logo = 'L', Vga = 'R' };

// The type of a module in words where it is known: "logo", "VGA BIOS", or "".
std::string module_type_name(const ModuleHeader& header);

}  // namespace zozo::rom
