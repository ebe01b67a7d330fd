/*
 * Follows the linked list of module headers through a ROM image, records how the list ends, and
 * judges single modules against the finished walk. The control block supplies the first pointer
 * and each header the next, all masked to file offsets. The module checks need the complete walk,
 * because a footprint can reach over a header met earlier or later.
 */
#include "rom/chain.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/bytes.hpp"
#include "rom/payload.hpp"

namespace zozo::rom {

ChainWalk walk_chain(ImageReader& rom, std::uint32_t address_mask) {
    return walk_chain_from(rom, address_mask, find_control_block(rom, address_mask));
}

// True when a signature starts where its block would share a byte with [from, to). The search
// begins size - 1 bytes before from, clamped at 0 against unsigned wrap, and the last start that
// counts is to - 1.
bool control_block_overlaps(ImageReader& rom, std::uint64_t from, std::uint64_t to) {
    const std::size_t n = SystemControlBlock::signature.size();
    const std::uint64_t reach = SystemControlBlock::size - 1;
    const std::uint64_t start = from >= reach ? from - reach : 0;
    const std::uint64_t end = std::min<std::uint64_t>(to + (n - 1), rom.size());
    if (end <= start || end - start < n) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
    rom.read_through(start, bytes.data(), bytes.size());
    return std::search(bytes.begin(), bytes.end(), SystemControlBlock::signature.begin(),
                       SystemControlBlock::signature.end()) != bytes.end();
}

ChainWalk walk_chain_from(ImageReader& rom, std::uint32_t address_mask, const std::optional<ControlBlockAt>& control) {
    ChainWalk walk;
    walk.control = control;
    if (!walk.control) return walk;
    std::unordered_set<std::uint32_t> met;
    std::uint32_t pointer = walk.control->block.first_module & address_mask;
    // Zero is tested after masking: with mask 0x3FFFF, a link of 0x40000 also ends the chain.
    while (pointer != 0) {
        // Links 0x100, 0x200, 0x100 give two entries and end_pointer 0x100; without this test the
        // walk would never finish.
        if (met.count(pointer)) {
            walk.end = ChainEnd::loop;
            walk.end_pointer = pointer;
            return walk;
        }
        // Added in 64 bits, as a pointer near 0xFFFFFFFF would wrap past this test.
        if (std::uint64_t{pointer} + ModuleHeader::size > rom.size()) {
            walk.end = ChainEnd::past_end;
            walk.end_pointer = pointer;
            return walk;
        }
        std::uint8_t bytes[ModuleHeader::size];
        rom.read(pointer, bytes, sizeof bytes);
        const ModuleHeader header = ModuleHeader::decode(bytes);
        walk.entries.push_back({pointer, header});
        met.insert(pointer);
        pointer = header.link & address_mask;
    }
    walk.end = ChainEnd::end;
    return walk;
}

std::optional<std::string> footprint_overlap(const ChainWalk& walk, std::size_t index) {
    const ChainEntry& module = walk.entries[index];
    const std::uint64_t start = module.pos;
    const std::uint64_t end = start + ModuleHeader::size + module.header.footprint;
    // Half-open ranges: a header starting exactly at end is not overlapped.
    const auto inside = [&](std::uint64_t from, std::uint64_t size) { return from < end && from + size > start; };
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
        if (i != index && inside(walk.entries[i].pos, ModuleHeader::size))
            return "footprint reaches over the header at " + hex_position(walk.entries[i].pos);
    }
    if (walk.control && inside(walk.control->offset, SystemControlBlock::size))
        return "footprint reaches over the control block at " + hex_position(walk.control->offset);
    return std::nullopt;
}

std::optional<std::string> chain_module_check(ImageReader& rom, const ChainWalk& walk, std::size_t index) {
    const ChainEntry& e = walk.entries[index];
    std::optional<std::string> reason = check_module(rom, e.pos, e.header);
    if (!reason) reason = footprint_overlap(walk, index);
    // A broken link is charged to the last entry, which holds it, unless an earlier check already
    // gave a reason.
    if (!reason && index + 1 == walk.entries.size()) {
        if (walk.end == ChainEnd::past_end) reason = "link past the end";
        if (walk.end == ChainEnd::loop) reason = "chain loops back to " + hex_position(walk.end_pointer);
    }
    return reason;
}

}  // namespace zozo::rom
