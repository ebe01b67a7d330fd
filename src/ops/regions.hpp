#pragma once

// The regions of an image's bytes that its structures own, as the owner map
// (ops/owner_map.hpp) finds them, and the records of what overlaps what:
// data, worded by ops/text.hpp and ops/failures.cpp.

#include <cstdint>

#include "rom/headers.hpp"

namespace zozo::ops {

// What a region holds.
enum class RegionKind : std::uint8_t {
    control_block,    // the 128 bytes of the control block the chain starts at
    module_header,    // the 27 bytes of a module's header
    module_payload,   // the bytes its header says it stores (Expanded for a stored payload, Compress for LH5)
    module_fill,      // the rest of its footprint
    area_header,      // the 16 bytes of the usercode area's header
    descriptor,       // 32 bytes of a usercode descriptor, the end descriptor included
    usercode_module,  // the Size bytes of a usercode module at its Offset
    free_bytes,       // the area's free bytes: from the highest module byte up to the end descriptor
    usercode_area,    // the whole area, from its header to the top of its descriptors
};

// A region: its kind, the position that names the structure it belongs to
// (the control block, the module's header, the area's header, the
// descriptor, the usercode module's first byte), and its bytes [from, to),
// cut at the end of the file. `area` is the usercode area's header for the
// usercode regions.
struct Region {
    RegionKind kind = RegionKind::control_block;
    std::uint32_t at = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint32_t area = 0;
};

// The bytes a writing function changes, and what they are.
struct Change {
    enum class What : std::uint8_t {
        module_footprint,  // DARK, LOGO, VGA: the replaced module's 27 + FootPr bytes
        usercode_module,   // USER: the new module's bytes
        end_descriptor,    // USER: the end descriptor's new place, 32 bytes below its old one
        new_descriptor,    // USER: the new descriptor, in the end descriptor's old place
        moved_data,        // DELUSER: the module data from the removed module's first byte up, moved down
        moved_descriptors, // DELUSER: the descriptors from the end descriptor's old place to the top, moved up
    };
    What what = What::module_footprint;
    rom::ModuleKind module = rom::ModuleKind::Logo;  // for module_footprint
    std::uint32_t at = 0;  // the module's header, the first byte changed, the descriptor's place
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// What INFO finds overlapping, in the map's lines: the footprint of module
// `line` (in chain order), or the descriptor or the data of usercode
// descriptor `line` (from the top), overlaps a region it may not, of kind
// `other` named by `other_at`.
struct Overlap {
    enum class Part : std::uint8_t { footprint, descriptor, data };
    std::uint32_t line = 0;
    Part part = Part::footprint;
    RegionKind other = RegionKind::control_block;
    std::uint32_t other_at = 0;
};

}  // namespace zozo::ops
