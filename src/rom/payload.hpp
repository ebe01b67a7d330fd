#pragma once

// A module's payload as its data: for reading the logo and the VGA BIOS back
// out of an image, and for checking every module of one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image_reader.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// The largest payload that is expanded: 16 MiB.
inline constexpr std::uint32_t max_expanded_payload = 16u * 1024 * 1024;

// The data of the module whose header is at `pos`: a stored payload is its
// Expanded bytes; an LH5 payload is its Compress bytes, decoded. A payload of
// fewer than 5 bytes, one larger than its footprint, one whose declared length
// differs from Expanded, one that would expand past 16 MiB, one that does not
// decode, and an unknown method are BadPayload errors saying which. Bytes
// past the end of the file are the ROM file's error.
std::vector<std::uint8_t> expand_payload(ImageReader& rom, std::uint32_t pos, const ModuleHeader& header);

// The check of one module of a chain, in this order: the method is known,
// the payload lies inside the file, an LH5 payload decodes, it expands to the
// Expanded length, the payload fits its footprint, the footprint lies inside
// the file. nullopt when all hold, else the reason of the first that fails:
// "method N unknown", "payload cut short", "LH5 data invalid",
// "expands to N bytes where the header says M", "payload larger than its
// footprint", "footprint past the end of the ROM".
std::optional<std::string> check_module(ImageReader& rom, std::uint32_t pos, const ModuleHeader& header);

// The type of a module in words where it is known: "logo", "VGA BIOS", or "".
std::string module_type_name(const ModuleHeader& header);

}  // namespace zozo::rom
