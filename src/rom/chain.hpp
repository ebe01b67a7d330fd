#pragma once

// The module chain: the one walk along it from the control block.

#include <cstdint>
#include <memory>
#include <optional>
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

// File offsets, one bit each, in pages of 64 KiB of the file made as the
// offsets reach them: a walk over every header of a 64 MiB image keeps 8 MiB
// at most, whatever the number of headers.
class OffsetSet {
public:
    // Adds `offset`; false when it was there already.
    bool insert(std::uint32_t offset);

private:
    static constexpr std::uint32_t page_bits = 16;
    std::vector<std::unique_ptr<std::uint64_t[]>> pages_;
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
    OffsetSet met_;
    ChainEnd end_ = ChainEnd::walking;
    std::uint32_t end_pointer_ = 0;
};

// The whole chain, each header once: where the headers are, in chain order
// (a header is read again where it is needed, see read_header).
struct ChainWalk {
    std::optional<ControlBlockAt> control;
    std::vector<std::uint32_t> positions;
    ChainEnd end = ChainEnd::no_control_block;
    std::uint32_t end_pointer = 0;  // the masked pointer that ended a loop or ran past the end
};

// Walks the chain from the first control block with a non-zero pointer to
// its end. Throws only what the control block search throws (a read past the
// end while searching).
ChainWalk walk_chain(const Image& rom);
// The same walk from a control block already found.
ChainWalk walk_chain_from(const Image& rom, const std::optional<ControlBlockAt>& control);

// The header at `pos`, which lies inside the file.
ModuleHeader read_header(const Image& rom, std::uint32_t pos);

// What INFO says of the last module of a whole walk for how the walk ended:
// link_past_end, loops_back (to `value`), else ok.
ModuleCheck chain_end_check(const ChainWalk& walk);

}  // namespace zozo::rom
