#pragma once

// The whole module chain of an image, as a map of it and as the basis of the
// check of a written image.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image_reader.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// A module header met on the walk, at its file offset.
struct ChainEntry {
    std::uint32_t pos = 0;
    ModuleHeader header;
};

// How a walk ended.
enum class ChainEnd {
    no_control_block,  // no control block with a non-zero pointer
    end,               // a pointer that maps to 0
    loop,              // a pointer to a header already met (`end_pointer`)
    past_end,          // a pointer whose header lies past the end of the file (`end_pointer`)
};

struct ChainWalk {
    std::optional<ControlBlockAt> control;
    std::vector<ChainEntry> entries;  // in chain order, each header once
    ChainEnd end = ChainEnd::no_control_block;
    std::uint32_t end_pointer = 0;  // the masked pointer that ended a loop or ran past the end
};

// Walks the chain from the first control block with a non-zero pointer,
// following every link until a pointer maps to 0, to a header already met,
// or to a header that lies past the end of the file. Throws only what the
// control block search throws (a read past the end while searching).
ChainWalk walk_chain(ImageReader& rom, std::uint32_t address_mask);
// The same walk from a control block already found.
ChainWalk walk_chain_from(ImageReader& rom, std::uint32_t address_mask, const std::optional<ControlBlockAt>& control);

// Whether a signature ("B" "DORIZ") starts where its 128-byte block would
// overlap [from, to): a change to those bytes can make or unmake that
// signature, or change the pointer that decides whether the search stops at
// it or skips it.
bool control_block_overlaps(ImageReader& rom, std::uint64_t from, std::uint64_t to);

// Whether the 27 + FootPr bytes of module `index` of the walk reach over the
// header of another module of the chain or over the control block: then
// "footprint reaches over the header at 0x..." / "footprint reaches over the
// control block at 0x...", else nullopt. Replacing such a module would break
// the chain.
std::optional<std::string> footprint_overlap(const ChainWalk& walk, std::size_t index);

// The check INFO shows for module `index` of the walk: the reason of
// check_module, else that of footprint_overlap, else, for the last module,
// how the walk ended ("link past the end", "chain loops back to 0x...");
// nullopt when the module passes.
std::optional<std::string> chain_module_check(ImageReader& rom, const ChainWalk& walk, std::size_t index);

}  // namespace zozo::rom
