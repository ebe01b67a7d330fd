#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/image_reader.hpp"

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

inline constexpr std::uint8_t method_stored = 0;
inline constexpr std::uint8_t method_lh5 = 5;
// Bytes of a stored payload that the payload check reads at most.
inline constexpr std::uint32_t max_checked_payload = 65512;
// The only footprint a VGA BIOS module may have.
inline constexpr std::uint32_t vga_footprint = 0x8000;

// The module a function replaces, by its type byte.
enum class ModuleKind : std::uint8_t { Logo = 'L', Vga = 'R' };

// A control block and its file offset.
struct ControlBlockAt {
    std::uint32_t offset = 0;
    SystemControlBlock block;
};

// The result of a lookup: the file offset of the chosen module's header,
// the header as read, and the control block the chain starts at.
struct ModuleLookup {
    std::uint32_t module_pos = 0;
    ModuleHeader current_header;
    ControlBlockAt control;
};

// File offset of the first signature ("B" "DORIZ") at or after `from`, found
// as a byte-by-byte scan would find it; nullopt when the scan reaches the end.
// A "B" among the last five bytes that the scan reaches is the ROM file error,
// like the read of the five bytes after it.
std::optional<std::uint32_t> find_signature(ImageReader& rom, std::uint64_t from);

// The first control block whose first-module pointer does not map to offset
// 0; nullopt when the search reaches the end of the file without one.
std::optional<ControlBlockAt> find_control_block(ImageReader& rom, std::uint32_t address_mask);

// Finds the control block and walks the chain to the first module of `kind`
// that module_acceptable takes.
// Failures: NoModule when there is no such module, no control block with a
// non-zero pointer, or the chain does not end within as many steps as the
// file has room for headers; UnknownMethod for a module of `kind` with an
// unknown method; the ROM file's error for anything that lies past the end
// of the file.
ModuleLookup find_module(ImageReader& rom, std::uint32_t address_mask, ModuleKind kind);

// Checks the payload behind the header at `module_pos` by its method, then
// the footprint rule of `kind` (a VGA BIOS module needs exactly 0x8000).
bool module_acceptable(ImageReader& rom, std::uint32_t module_pos, const ModuleHeader& header, ModuleKind kind);

// A stored payload must be present in the file (its first `Expanded` bytes,
// at most 65,512); an LH5 payload is taken unread; any other method is
// UnknownMethod.
void check_module_payload(ImageReader& rom, std::uint32_t module_pos, const ModuleHeader& header);

}  // namespace zozo::rom
