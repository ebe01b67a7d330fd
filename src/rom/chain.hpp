#pragma once

// The module chain: the one walk along it from the control block, and what
// INFO checks of each module met on it.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "rom/headers.hpp"
#include "rom/image.hpp"
#include "rom/payload.hpp"

namespace zozo::rom {

// How a walk ended.
enum class ChainEnd {
    walking,           // not yet
    no_control_block,  // no control block with a non-zero pointer
    end,               // a pointer that maps to 0
    loop,              // a pointer to a header already met (`end_pointer`)
    past_end,          // a pointer whose header lies past the end of the file (`end_pointer`)
    step_limit,        // as many steps as the walk was allowed
};

// Steps along the chain from a control block, one header per step. A walk
// with a step limit remembers nothing of the headers it met; one without
// ends at the first header it meets again.
class ChainWalker {
public:
    ChainWalker(const Image& rom, const std::optional<ControlBlockAt>& control,
                std::optional<std::uint64_t> step_limit = std::nullopt);

    // The next header, or nullopt once the walk has ended.
    std::optional<ChainEntry> next();
    ChainEnd end() const { return end_; }
    std::uint32_t end_pointer() const { return end_pointer_; }

private:
    const Image& rom_;
    std::uint32_t pointer_ = 0;  // masked: the file offset of the next header
    std::optional<std::uint64_t> steps_left_;
    std::unordered_set<std::uint32_t> met_;
    ChainEnd end_ = ChainEnd::walking;
    std::uint32_t end_pointer_ = 0;
};

// The whole chain, each header once.
struct ChainWalk {
    std::optional<ControlBlockAt> control;
    std::vector<ChainEntry> entries;  // in chain order
    ChainEnd end = ChainEnd::no_control_block;
    std::uint32_t end_pointer = 0;  // the masked pointer that ended a loop or ran past the end
};

// Walks the chain from the first control block with a non-zero pointer to
// its end. Throws only what the control block search throws (a read past the
// end while searching).
ChainWalk walk_chain(const Image& rom);
// The same walk from a control block already found.
ChainWalk walk_chain_from(const Image& rom, const std::optional<ControlBlockAt>& control);

// Whether the 27 + FootPr bytes of module `index` of the walk reach over the
// header of another module of the chain or over the control block
// (covers_header, covers_control_block), else ok. Replacing such a module
// would break the chain.
ModuleCheck footprint_overlap(const ChainWalk& walk, std::size_t index);

// The check INFO shows for module `index` of the walk: that of
// check_payload, else that of footprint_overlap, else, for the last module,
// how the walk ended (link_past_end, loops_back).
ModuleCheck check_chain_module(const Image& rom, const ChainWalk& walk, std::size_t index);

}  // namespace zozo::rom
