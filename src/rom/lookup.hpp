#pragma once

// The lookup of the module a function replaces or reads: the logo or the
// VGA BIOS.

#include <cstdint>

#include "rom/headers.hpp"
#include "rom/image.hpp"

namespace zozo::rom {

// The result of a lookup: the file offset of the chosen module's header,
// the header as read, and the control block the chain starts at.
struct ModuleLookup {
    std::uint32_t module_pos = 0;
    ModuleHeader current_header;
    ControlBlockAt control;
};

// Whether the lookup takes a module of `kind` whose header is at `pos`: its
// payload passes check_payload_for_lookup (which throws otherwise), and a VGA
// BIOS module has a footprint of exactly 0x8000.
bool module_acceptable(const Image& rom, std::uint32_t pos, const ModuleHeader& header, ModuleKind kind);

// Finds the control block and walks the chain to the first module of `kind`
// that module_acceptable takes. Failures: NoModule when there is no such
// module, no control block with a non-zero pointer, or the chain does not
// end within as many steps as the file has room for headers; UnknownMethod
// for a module of `kind` with an unknown method; the ROM file's error for
// anything that lies past the end of the file.
ModuleLookup find_module(const Image& rom, ModuleKind kind);

}  // namespace zozo::rom
