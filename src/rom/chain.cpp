#include "rom/chain.hpp"

#include "rom/control_block.hpp"

namespace zozo::rom {

bool OffsetSet::insert(std::uint32_t offset) {
    const std::uint32_t page = offset >> page_bits;
    if (page >= pages_.size()) pages_.resize(std::size_t{page} + 1);
    std::unique_ptr<std::uint64_t[]>& bits = pages_[page];
    if (!bits) bits.reset(new std::uint64_t[(1u << page_bits) / 64]());
    const std::uint32_t bit = offset & ((1u << page_bits) - 1);
    std::uint64_t& word = bits[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (word & mask) return false;
    word |= mask;
    return true;
}

ChainWalker::ChainWalker(const Image& rom, const std::optional<ControlBlockAt>& control,
                         std::optional<std::uint64_t> step_limit)
    : rom_(rom), steps_left_(step_limit) {
    if (control) {
        pointer_ = rom.offset_of(control->block.first_module);
    } else {
        end_ = ChainEnd::no_control_block;
    }
}

std::optional<ChainEntry> ChainWalker::next() {
    if (end_ != ChainEnd::walking) return std::nullopt;
    if (pointer_ == 0) {
        end_ = ChainEnd::end;
        return std::nullopt;
    }
    if (steps_left_) {
        if (*steps_left_ == 0) {
            end_ = ChainEnd::step_limit;
            return std::nullopt;
        }
        --*steps_left_;
    } else if (!met_.insert(pointer_)) {
        end_ = ChainEnd::loop;
        end_pointer_ = pointer_;
        return std::nullopt;
    }
    if (std::uint64_t{pointer_} + ModuleHeader::size > rom_.size()) {
        end_ = ChainEnd::past_end;
        end_pointer_ = pointer_;
        return std::nullopt;
    }
    const ChainEntry entry{pointer_, read_header(rom_, pointer_)};
    pointer_ = rom_.offset_of(entry.header.link);
    return entry;
}

ChainWalk walk_chain(const Image& rom) { return walk_chain_from(rom, find_control_block(rom)); }

ChainWalk walk_chain_from(const Image& rom, const std::optional<ControlBlockAt>& control) {
    ChainWalk walk;
    walk.control = control;
    ChainWalker walker(rom, control);
    while (const auto entry = walker.next()) walk.positions.push_back(entry->pos);
    walk.positions.shrink_to_fit();
    walk.end = walker.end();
    walk.end_pointer = walker.end_pointer();
    return walk;
}

ModuleHeader read_header(const Image& rom, std::uint32_t pos) {
    std::uint8_t bytes[ModuleHeader::size];
    rom.bytes().read(pos, bytes, sizeof bytes);
    return ModuleHeader::decode(bytes);
}

ModuleCheck chain_end_check(const ChainWalk& walk) {
    ModuleCheck check;
    if (walk.end == ChainEnd::past_end) check.result = ModuleCheck::Result::link_past_end;
    if (walk.end == ChainEnd::loop) {
        check.result = ModuleCheck::Result::loops_back;
        check.value = walk.end_pointer;
    }
    return check;
}

}  // namespace zozo::rom
