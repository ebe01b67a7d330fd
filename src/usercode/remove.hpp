#pragma once

// Choosing a module of the usercode area by its ID, and taking one out: the
// descriptors below it move 32 bytes up (the end descriptor too), the module
// data above its data move down by its size to close the gap, with their
// descriptors' Offset lowered by as much, and the bytes freed at the top of
// the data and at the end descriptor's old place become 0xFF.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/byte_io.hpp"
#include "core/image_reader.hpp"
#include "usercode/area.hpp"

namespace zozo::usercode {

using ModuleId = std::array<std::uint8_t, 4>;

// The file position of a module's first byte: the area's start plus the
// descriptor's Offset, in 32-bit arithmetic that wraps.
inline std::uint32_t data_position(const UsercodeArea& area, const UsercodeEntry& entry) {
    return area.area_start + entry.offset;
}

// The indices in area.entries of the modules whose ID is `id`, in listing
// order (the top descriptor first); the end descriptor is never one.
std::vector<std::size_t> modules_with_id(const UsercodeArea& area, const ModuleId& id);

// The index in area.entries of the module `at` (counted from 1) of those
// whose ID is `id`; without `at`, the one module of that ID. None of that
// ID is NoModuleWithId; several without `at`, or an `at` past the last of
// them, is ModuleNotChosen.
std::size_t choose_module(const UsercodeArea& area, const ModuleId& id, std::optional<std::uint32_t> at);

// How the area looks once the module at `index` is taken out.
struct Removal {
    std::size_t index = 0;           // in the area's entries
    std::uint32_t data_from = 0;     // the removed module's bytes, [data_from, data_to)
    std::uint32_t data_to = 0;
    std::uint32_t data_end = 0;      // one past the highest module byte, before
    std::uint32_t end_entry_pos = 0; // the end descriptor, before
    std::uint32_t top = 0;           // the top descriptor's place
    // The descriptors afterwards, top first: every other module's (its Offset
    // lowered by the removed size where its data move, its checksum made
    // again), then the end descriptor as it was.
    std::vector<UsercodeEntry> entries;
    // For each of `entries` (the end descriptor's included), the index of the
    // descriptor it comes from in the area's entries.
    std::vector<std::size_t> from_index;

    std::uint32_t size() const { return data_to - data_from; }
};

// The removal of the module at `index` of a complete area. CannotRemove when
// the module's data do not lie between the area header and the end
// descriptor, when they overlap another module's data, or when the module
// data reach over the descriptors; a module whose data move must lie below
// the end descriptor too.
Removal plan_removal(const UsercodeArea& area, std::size_t index);

// Writes to `out` a copy of the ROM image with the removal made. Nothing
// outside [data_from, top + 32) changes.
void write_removal(const Removal& removal, ImageReader& rom, ByteSink& out);

}  // namespace zozo::usercode
