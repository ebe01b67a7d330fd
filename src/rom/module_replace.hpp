#pragma once

#include <array>
#include <cstdint>

#include "platform/console.hpp"
#include "platform/stream.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// The built-in blank logo: the compressed form of a 640 x 480 PGX logo
// without palette whose four planes are all zero (153,618 bytes).
inline constexpr std::uint32_t dark_expanded_size = 153618;
extern const std::array<std::uint8_t, 111> dark_payload;

// The new payload of the module, waiting in the TMP work file.
struct NewPayload {
    std::uint32_t payload_size = 0;   // bytes in the TMP work file; becomes Compress
    std::uint32_t expanded_size = 0;  // length before compression; becomes Expanded
};

// Writes dark_payload into the TMP work file, reopens that for reading and
// sets method 5 in `header`. A TMP file that does not then hold exactly the
// 111 bytes is "Invalid zero length file detected" (exit code 6).
NewPayload prepare_dark_payload(platform::Stream& tmp, ModuleHeader& header);

// Writes the output ROM: the ROM's bytes up to the module, the header with
// Expanded and Compress set from `payload` ("New:" with `verbose`), the
// payload copied from `payload_stream`, 0xFF up to the footprint, then the
// ROM's bytes behind the module. A payload larger than the footprint, or a
// module whose 27 + FootPr bytes reach past the end of the ROM, is
// "Out of ROM space" (exit code 6) before anything is written.
void write_patched_rom(platform::Stream& rom, std::uint32_t rom_size, platform::Stream& out,
                       platform::Stream& payload_stream, std::uint32_t module_pos, ModuleHeader header,
                       const NewPayload& payload, const platform::Console& console, bool verbose);

}  // namespace zozo::rom
