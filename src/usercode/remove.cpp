#include "usercode/remove.hpp"

#include "core/bytes.hpp"
#include "usercode/errors.hpp"

namespace zozo::usercode {

namespace {

// The descriptor with its checksum made again, so that its 32 bytes sum to 0.
UsercodeEntry with_checksum(UsercodeEntry entry) {
    entry.chk = 0;
    std::uint8_t bytes[UsercodeEntry::encoded_size];
    entry.encode(bytes);
    entry.chk = static_cast<std::uint8_t>(0 - byte_sum(bytes, sizeof bytes));
    return entry;
}

}  // namespace

std::vector<std::size_t> modules_with_id(const UsercodeArea& area, const ModuleId& id) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < area.entries.size(); ++i) {
        const UsercodeEntry& entry = area.entries[i];
        if (!entry.is_end() && entry.mod_id == id) found.push_back(i);
    }
    return found;
}

std::size_t choose_module(const UsercodeArea& area, const ModuleId& id, std::optional<std::uint32_t> at) {
    const std::vector<std::size_t> found = modules_with_id(area, id);
    if (found.empty()) throw Error(NoModuleWithId{id});
    if (at ? *at >= 1 && *at <= found.size() : found.size() == 1) return found[at ? *at - 1 : 0];
    ModuleNotChosen failure{id, {}, at};
    for (const std::size_t i : found) failure.positions.push_back(data_position(area, area.entries[i]));
    throw Error(std::move(failure));
}

Removal plan_removal(const UsercodeArea& area, std::size_t index) {
    const UsercodeLayout& layout = area.layout;
    const UsercodeEntry& removed = area.entries[index];
    Removal plan;
    plan.index = index;
    plan.data_end = layout.data_end;
    plan.end_entry_pos = layout.end_entry_pos;
    plan.top = area.area_start + area.header.space - static_cast<std::uint32_t>(UsercodeEntry::encoded_size);

    // Positions in 64 bits: a module whose end wraps past 4 GiB lies outside.
    const std::uint64_t data_start = std::uint64_t{area.area_start} + UsercodeAreaHeader::encoded_size;
    const std::uint64_t end_entry = layout.end_entry_pos;
    const auto outside = [&](const UsercodeEntry& e, std::uint64_t pos) {
        return Error(CannotRemove{CannotRemove::Problem::outside_data, e.mod_id, pos, e.size, data_start, end_entry});
    };
    const std::uint64_t from = data_position(area, removed);
    const std::uint64_t to = from + removed.size;
    if (from < data_start || to > end_entry) throw outside(removed, from);
    if (layout.data_end > end_entry)
        throw Error(CannotRemove{CannotRemove::Problem::over_descriptors, removed.mod_id, 0, 0, data_start,
                                 layout.data_end, end_entry});
    plan.data_from = static_cast<std::uint32_t>(from);
    plan.data_to = static_cast<std::uint32_t>(to);

    for (std::size_t i = 0; i < area.entries.size(); ++i) {
        if (i == index) continue;
        UsercodeEntry entry = area.entries[i];
        if (!entry.is_end()) {
            const std::uint64_t pos = data_position(area, entry);
            const std::uint64_t end = pos + entry.size;
            // Any byte in common, or a module (even an empty one) that starts
            // inside the removed one: it would lose its data.
            const bool shares = (pos < to && end > from && entry.size > 0 && removed.size > 0) ||
                                (pos > from && pos < to);
            if (shares)
                throw Error(CannotRemove{CannotRemove::Problem::overlaps, removed.mod_id, from, removed.size,
                                         data_start, end_entry, pos});
            if (pos >= to) {
                // Its data move down with the rest above the gap.
                if (end > end_entry) throw outside(entry, pos);
                entry.offset -= removed.size;
                entry = with_checksum(entry);
            }
        }
        plan.entries.push_back(entry);
        plan.from_index.push_back(i);
    }
    return plan;
}

void write_removal(const Removal& plan, ImageReader& rom, ByteSink& out) {
    constexpr std::uint64_t descriptor = UsercodeEntry::encoded_size;
    const std::uint64_t from = plan.data_from, to = plan.data_to, end = plan.data_end;
    const std::uint64_t end_entry = plan.end_entry_pos;
    const std::uint64_t above = std::uint64_t{plan.top} + descriptor;
    const std::uint64_t r = rom.size();
    // The scan read every descriptor, so the area's top lies inside the ROM.
    if (above > r || end > end_entry) rom.fail();

    const auto put = [&](const UsercodeEntry& entry) {
        std::uint8_t bytes[UsercodeEntry::encoded_size];
        entry.encode(bytes);
        out.write(bytes, sizeof bytes);
    };
    rom.copy_to(out, 0, from);                  // everything below the removed module
    rom.copy_to(out, to, end - to);             // the module data above it, moved down
    fill_sink(out, 0xFF, to - from);            // the bytes freed at the top of the data
    rom.copy_to(out, end, end_entry - end);     // the free bytes, where they were
    fill_sink(out, 0xFF, descriptor);           // the end descriptor's old place
    // The descriptors from the lowest up, the end descriptor first: those
    // that stood below the removed one come 32 bytes higher, those above it
    // stay in their places.
    for (std::size_t i = plan.entries.size(); i-- > 0;) put(plan.entries[i]);
    rom.copy_to(out, above, r - above);         // the rest of the image
}

}  // namespace zozo::usercode
