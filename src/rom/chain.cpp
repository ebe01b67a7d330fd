#include "rom/chain.hpp"

#include "rom/control_block.hpp"

namespace zozo::rom {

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
    } else if (!met_.insert(pointer_).second) {
        end_ = ChainEnd::loop;
        end_pointer_ = pointer_;
        return std::nullopt;
    }
    if (std::uint64_t{pointer_} + ModuleHeader::size > rom_.size()) {
        end_ = ChainEnd::past_end;
        end_pointer_ = pointer_;
        return std::nullopt;
    }
    std::uint8_t bytes[ModuleHeader::size];
    rom_.bytes().read(pointer_, bytes, sizeof bytes);
    const ChainEntry entry{pointer_, ModuleHeader::decode(bytes)};
    pointer_ = rom_.offset_of(entry.header.link);
    return entry;
}

ChainWalk walk_chain(const Image& rom) { return walk_chain_from(rom, find_control_block(rom)); }

ChainWalk walk_chain_from(const Image& rom, const std::optional<ControlBlockAt>& control) {
    ChainWalk walk;
    walk.control = control;
    ChainWalker walker(rom, control);
    while (const auto entry = walker.next()) walk.entries.push_back(*entry);
    walk.end = walker.end();
    walk.end_pointer = walker.end_pointer();
    return walk;
}

ModuleCheck footprint_overlap(const ChainWalk& walk, std::size_t index) {
    const ChainEntry& module = walk.entries[index];
    const std::uint64_t start = module.pos;
    const std::uint64_t end = start + ModuleHeader::size + module.header.footprint;
    const auto inside = [&](std::uint64_t from, std::uint64_t size) { return from < end && from + size > start; };
    ModuleCheck check;
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
        if (i != index && inside(walk.entries[i].pos, ModuleHeader::size)) {
            check.result = ModuleCheck::Result::covers_header;
            check.value = walk.entries[i].pos;
            return check;
        }
    }
    if (walk.control && inside(walk.control->offset, SystemControlBlock::size)) {
        check.result = ModuleCheck::Result::covers_control_block;
        check.value = walk.control->offset;
    }
    return check;
}

ModuleCheck check_chain_module(const Image& rom, const ChainWalk& walk, std::size_t index) {
    const ChainEntry& e = walk.entries[index];
    ModuleCheck check = check_payload(rom, e.pos, e.header);
    if (check.ok()) check = footprint_overlap(walk, index);
    if (check.ok() && index + 1 == walk.entries.size()) {
        if (walk.end == ChainEnd::past_end) check.result = ModuleCheck::Result::link_past_end;
        if (walk.end == ChainEnd::loop) {
            check.result = ModuleCheck::Result::loops_back;
            check.value = walk.end_pointer;
        }
    }
    return check;
}

}  // namespace zozo::rom
