#pragma once

#include <array>
#include <cstdint>

#include "core/image_reader.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// The built-in blank logo: the compressed form of a 640 x 480 PGX logo
// without palette whose four planes are all zero (153,618 bytes).
inline constexpr std::uint32_t dark_expanded_size = 153618;
extern const std::array<std::uint8_t, 111> dark_payload;

// A VGA BIOS is an option ROM: without its signature 55 AA at the start the
// board would boot without video. NotVgaBios otherwise.
void check_vga_bios(ByteSource& vga);

// The sizes of a module's new payload.
struct NewPayload {
    std::uint32_t payload_size = 0;   // bytes of the payload as stored; becomes Compress
    std::uint32_t expanded_size = 0;  // length before compression; becomes Expanded
};

// The header the chosen module gets: method 5, Expanded and Compress from
// `payload`, every other field as it was. A module whose 27 + FootPr bytes
// reach past the end of the ROM, or a payload larger than the footprint, is
// NoRoom.
ModuleHeader replacement_header(const ModuleLookup& module, std::uint32_t rom_size, const NewPayload& payload);

// Writes the output ROM: the ROM's bytes up to the module, `header`, the
// header's Compress bytes of `payload`, 0xFF up to the footprint, then the
// ROM's bytes behind the module. A payload that yields fewer bytes is its
// source's file error.
void write_patched_rom(ImageReader& rom, ByteSource& payload, ByteSink& out, std::uint32_t module_pos,
                       const ModuleHeader& header);

}  // namespace zozo::rom
