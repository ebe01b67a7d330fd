#pragma once

// Replacing a module's payload: the new header and the new image.

#include <cstdint>

#include "core/byte_io.hpp"
#include "core/image_reader.hpp"
#include "rom/headers.hpp"
#include "rom/lookup.hpp"

namespace zozo::rom {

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
