#include "ops/owner_map.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "ops/errors.hpp"
#include "rom/payload.hpp"

namespace zozo::ops {

template <class Visit>
void OwnerMap::for_each_region(Visit&& visit) const {
    const std::uint64_t size = image_->size();
    const auto put = [&](RegionKind kind, std::uint32_t at, std::uint64_t from, std::uint64_t to, std::size_t index,
                         std::uint32_t area) {
        from = std::min(from, size);
        to = std::min(to, size);
        if (from < to) visit(Region{kind, at, from, to, area}, index);
    };

    if (chain_.control)
        put(RegionKind::control_block, chain_.control->offset, chain_.control->offset,
            std::uint64_t{chain_.control->offset} + rom::SystemControlBlock::size, 0, 0);
    const rom::Image rom(*image_);
    for (std::size_t i = 0; i < chain_.positions.size(); ++i) {
        const std::uint32_t pos = chain_.positions[i];
        const rom::ModuleHeader header = rom::read_header(rom, pos);
        const rom::PayloadView payload(rom, pos, header);
        const std::uint64_t start = payload.start();
        const std::uint64_t stored_end = start + payload.stored_size();
        put(RegionKind::module_header, pos, pos, start, i, 0);
        put(RegionKind::module_payload, pos, start, stored_end, i, 0);
        put(RegionKind::module_fill, pos, stored_end, start + header.footprint, i, 0);
    }

    if (!area_) return;
    const usercode::UsercodeArea& area = *area_;
    const std::uint32_t a = area.area_start;
    put(RegionKind::area_header, a, a, std::uint64_t{a} + usercode::UsercodeAreaHeader::encoded_size, 0, a);
    for (std::size_t j = 0; j < area.count; ++j) {
        const std::uint32_t d = area.descriptor_pos(j);
        put(RegionKind::descriptor, d, d, std::uint64_t{d} + usercode::UsercodeEntry::encoded_size, j, a);
    }
    for (std::size_t j = 0; j < area.count; ++j) {
        if (area.is_end(j)) continue;
        const usercode::UsercodeEntry entry = area.entry(j);
        const auto start = static_cast<std::uint32_t>(a + entry.offset);
        put(RegionKind::usercode_module, start, start, std::uint64_t{start} + entry.size, j, a);
    }
    if (area.complete() && area.layout.data_end < area.layout.end_entry_pos)
        put(RegionKind::free_bytes, a, area.layout.data_end, area.layout.end_entry_pos, 0, a);
}

OwnerMap::OwnerMap(ImageReader& image) : image_(&image) {
    try {
        chain_ = rom::walk_chain(rom::Image(image));
    } catch (const zozo::Error&) {
        chain_failure_ = std::current_exception();
    }
    read_area();
}

OwnerMap::OwnerMap(ImageReader& image, const rom::ControlBlockAt& control) : image_(&image) {
    chain_ = rom::walk_chain_from(rom::Image(image), control);
    read_area();
}

OwnerMap::OwnerMap(ImageReader& image, const usercode::UsercodeArea& area) : image_(&image), area_(area) {
    try {
        chain_ = rom::walk_chain(rom::Image(image));
    } catch (const zozo::Error&) {
        chain_failure_ = std::current_exception();
    }
}

void OwnerMap::read_area() {
    try {
        area_ = usercode::scan_usercode_area(*image_);
    } catch (const zozo::Error&) {
        area_failure_ = std::current_exception();
    }
}

rom::ChainEntry OwnerMap::module(std::size_t index) const {
    const std::uint32_t pos = chain_.positions[index];
    return {pos, rom::read_header(rom(), pos)};
}

Region OwnerMap::area_region() const {
    const usercode::UsercodeArea& area = *area_;
    const std::uint64_t from = area.area_start;
    const std::uint64_t top = std::max<std::uint64_t>(from + area.header.space, from + usercode::UsercodeAreaHeader::encoded_size);
    return {RegionKind::usercode_area, area.area_start, from, std::min<std::uint64_t>(top, image_->size()), area.area_start};
}

std::uint32_t OwnerMap::position_of(RegionKind kind, std::size_t index) const {
    switch (kind) {
    case RegionKind::control_block: return chain_.control->offset;
    case RegionKind::module_header:
    case RegionKind::module_payload:
    case RegionKind::module_fill: return chain_.positions[index];
    case RegionKind::descriptor: return area_->descriptor_pos(index);
    case RegionKind::usercode_module: return static_cast<std::uint32_t>(area_->area_start + area_->entry(index).offset);
    case RegionKind::area_header:
    case RegionKind::free_bytes:
    case RegionKind::usercode_area: break;
    }
    return area_->area_start;
}

namespace {

// A region in the sweeps below: its bytes and, packed in `id`, its kind and
// the index of its module or descriptor. Images are below 4 GiB, so there
// are fewer than 2^28 modules or descriptors.
struct Item {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t id = 0;
};

constexpr std::uint32_t index_bits = 28;

std::uint32_t id_of(RegionKind kind, std::size_t index) {
    return static_cast<std::uint32_t>(kind) << index_bits | static_cast<std::uint32_t>(index);
}
RegionKind kind_of(std::uint32_t id) { return static_cast<RegionKind>(id >> index_bits); }
std::uint32_t index_of(std::uint32_t id) { return id & ((1u << index_bits) - 1); }

bool before(const Item& a, const Item& b) { return a.from != b.from ? a.from < b.from : a.id < b.id; }

// Regions in the order of their start, read one at a time from where they
// are kept (`at(k)`), empty ones passed over.
struct Sequence {
    std::size_t count = 0;
    std::function<Item(std::size_t)> at;
    std::size_t next = 0;  // the front: the first region not passed
    Item item;

    Sequence(std::size_t n, std::function<Item(std::size_t)> f) : count(n), at(std::move(f)) { settle(); }
    bool more() const { return next < count; }
    void pop() {
        ++next;
        settle();
    }
    // The region after the front, empty ones passed over.
    std::optional<Item> second() const {
        for (std::size_t k = next + 1; k < count; ++k) {
            const Item i = at(k);
            if (i.from < i.to) return i;
        }
        return std::nullopt;
    }

private:
    void settle() {
        while (next < count && (item = at(next)).from >= item.to) ++next;
    }
};

// Where each of `keys` (value << 32 | index) is, sorted by value.
std::vector<std::uint64_t> sorted_keys(std::size_t n, const std::function<std::uint64_t(std::size_t)>& value) {
    std::vector<std::uint64_t> keys(n);
    for (std::size_t i = 0; i < n; ++i) keys[i] = value(i) << 32 | i;
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::uint32_t key_index(std::uint64_t key) { return static_cast<std::uint32_t>(key); }
std::uint32_t key_value(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

}  // namespace

std::vector<Overlap> OwnerMap::overlaps() const {
    std::vector<Overlap> found;
    const auto record = [&](std::uint32_t line, Overlap::Part part, std::uint32_t other) {
        found.push_back({line, part, kind_of(other), position_of(kind_of(other), index_of(other))});
    };
    const std::uint64_t size = image_->size();
    const auto cut = [size](std::uint64_t at) { return static_cast<std::uint32_t>(std::min(at, size)); };
    const rom::Image image = rom();

    // What the sweeps look at, in the order of their start: the modules by
    // where their headers are (the headers read again for their sizes), the
    // descriptors from the lowest up, the usercode modules by their first
    // byte; a few bytes for each.
    const std::size_t modules = chain_.positions.size();
    const std::vector<std::uint64_t> by_position =
        sorted_keys(modules, [&](std::size_t i) { return chain_.positions[i]; });
    const auto header_of = [&](std::size_t k) { return rom::read_header(image, key_value(by_position[k])); };
    const std::size_t descriptors = area_ ? area_->count : 0;
    const std::vector<std::uint64_t> by_data = sorted_keys(descriptors, [&](std::size_t j) -> std::uint64_t {
        return area_->is_end(j) ? 0 : static_cast<std::uint32_t>(area_->area_start + area_->entry(j).offset);
    });

    const auto heads = [&] {
        return Sequence(modules, [&](std::size_t k) {
            const std::uint32_t pos = key_value(by_position[k]);
            return Item{pos, cut(std::uint64_t{pos} + rom::ModuleHeader::size),
                        id_of(RegionKind::module_header, key_index(by_position[k]))};
        });
    };
    const auto payloads = [&] {
        return Sequence(modules, [&](std::size_t k) {
            const std::uint32_t pos = key_value(by_position[k]);
            const rom::ModuleHeader header = header_of(k);
            const std::uint64_t start = std::uint64_t{pos} + rom::ModuleHeader::size;
            const std::uint32_t stored = header.method == rom::method_stored ? header.expanded : header.compressed;
            return Item{cut(start), cut(start + stored), id_of(RegionKind::module_payload, key_index(by_position[k]))};
        });
    };
    const auto descriptor_seq = [&] {
        return Sequence(descriptors, [&](std::size_t k) {
            const std::size_t j = descriptors - 1 - k;
            const std::uint32_t d = area_->descriptor_pos(j);
            return Item{d, cut(std::uint64_t{d} + usercode::UsercodeEntry::encoded_size), id_of(RegionKind::descriptor, j)};
        });
    };
    const auto data_seq = [&] {
        return Sequence(descriptors, [&](std::size_t k) {
            const std::uint32_t j = key_index(by_data[k]);
            if (area_->is_end(j)) return Item{};
            const std::uint32_t start = key_value(by_data[k]);
            return Item{cut(start), cut(std::uint64_t{start} + area_->entry(j).size),
                        id_of(RegionKind::usercode_module, j)};
        });
    };
    // The control block, the area's header and its free bytes, in order.
    std::vector<Item> singles;
    for_each_region([&](const Region& r, std::size_t) {
        if (r.kind == RegionKind::control_block || r.kind == RegionKind::area_header || r.kind == RegionKind::free_bytes)
            singles.push_back({cut(r.from), cut(r.to), id_of(r.kind, 0)});
    });
    std::sort(singles.begin(), singles.end(), before);
    const auto single_seq = [&](bool free_bytes) {
        std::vector<Item> kept;
        for (const Item& i : singles)
            if (free_bytes || kind_of(i.id) != RegionKind::free_bytes) kept.push_back(i);
        return Sequence(kept.size(), [kept](std::size_t k) { return kept[k]; });
    };

    // Sorted by where they start, every region that overlaps a given one
    // either starts before it, and then the one reaching furthest among
    // those does, or starts inside it, and then the first to start at or
    // after its start does: each needs a look at a running maximum and at the
    // fronts of the sequences.
    {
        // The footprints, against the headers of the chain, the control
        // block and every part of the usercode area.
        std::vector<Sequence> targets;
        targets.push_back(heads());
        targets.push_back(single_seq(true));
        targets.push_back(descriptor_seq());
        targets.push_back(data_seq());
        std::uint32_t reach = 0, reaching = 0;
        for (std::size_t k = 0; k < modules; ++k) {
            const std::uint32_t line = key_index(by_position[k]);
            const std::uint32_t from = key_value(by_position[k]);
            const std::uint32_t to = cut(std::uint64_t{from} + rom::ModuleHeader::size + header_of(k).footprint);
            for (Sequence& t : targets) {
                for (; t.more() && t.item.from < from; t.pop())
                    if (t.item.to > reach) reach = t.item.to, reaching = t.item.id;
            }
            if (reach > from) {
                record(line, Overlap::Part::footprint, reaching);
                continue;
            }
            // The first region that starts inside it, its own header passed over.
            std::optional<Item> first;
            for (const Sequence& t : targets) {
                std::optional<Item> candidate;
                if (t.more()) candidate = t.item;
                if (candidate && candidate->id == id_of(RegionKind::module_header, line)) candidate = t.second();
                if (candidate && (!first || before(*candidate, *first))) first = candidate;
            }
            if (first && first->from < to) record(line, Overlap::Part::footprint, first->id);
        }
    }
    {
        // The descriptors and the usercode modules, against the headers and
        // payloads of the chain, the control block, the area's header and
        // each other: every region in one order.
        std::vector<Sequence> all;
        all.push_back(heads());
        all.push_back(payloads());
        all.push_back(single_seq(false));
        all.push_back(descriptor_seq());
        all.push_back(data_seq());
        const auto front = [&]() -> Sequence* {
            Sequence* first = nullptr;
            for (Sequence& s : all)
                if (s.more() && (!first || before(s.item, first->item))) first = &s;
            return first;
        };
        std::uint32_t reach = 0, reaching = 0;
        while (Sequence* s = front()) {
            const Item it = s->item;
            s->pop();
            const RegionKind kind = kind_of(it.id);
            if (kind == RegionKind::descriptor || kind == RegionKind::usercode_module) {
                const auto part = kind == RegionKind::descriptor ? Overlap::Part::descriptor : Overlap::Part::data;
                if (reach > it.from) {
                    record(index_of(it.id), part, reaching);
                } else if (const Sequence* next = front(); next && next->item.from < it.to) {
                    record(index_of(it.id), part, next->item.id);
                }
            }
            if (it.to > reach) reach = it.to, reaching = it.id;
        }
    }

    // One per line: the modules in chain order, then the descriptors from the
    // top, a descriptor's own bytes before its module's.
    const auto key = [](const Overlap& o) {
        return std::make_tuple(o.part != Overlap::Part::footprint, o.line, o.part);
    };
    std::sort(found.begin(), found.end(), [&](const Overlap& a, const Overlap& b) { return key(a) < key(b); });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Overlap& a, const Overlap& b) {
                                return (a.part == Overlap::Part::footprint) == (b.part == Overlap::Part::footprint) &&
                                       a.line == b.line;
                            }),
                found.end());
    return found;
}

void OwnerMap::require_free(const Change& change) const {
    const bool footprint = change.what == Change::What::module_footprint;
    std::optional<Region> hit;
    for_each_region([&](const Region& r, std::size_t) {
        if (hit || r.to <= change.from || r.from >= change.to) return;
        switch (r.kind) {
        case RegionKind::module_fill: return;  // 0xFF up to the footprint: no one's data
        case RegionKind::module_header:
        case RegionKind::module_payload:
            if (footprint && r.at == change.at) return;  // the module replaced
            break;
        case RegionKind::free_bytes:
            if (!footprint) return;  // where USER adds, and where DELUSER's erased bytes join
            break;
        case RegionKind::usercode_module:
            if (change.what == Change::What::moved_data) return;  // the modules DELUSER moves or removes
            break;
        case RegionKind::descriptor:
            if (change.what == Change::What::new_descriptor && r.at == change.at) return;  // the end descriptor replaced
            if (change.what == Change::What::moved_descriptors) return;
            break;
        default: break;
        }
        hit = r;
    });
    if (!hit) return;
    Region other = *hit;
    const bool usercode = other.kind != RegionKind::control_block && other.kind != RegionKind::module_header &&
                          other.kind != RegionKind::module_payload;
    if (footprint && usercode) {
        const Region area = area_region();
        if (other.kind != RegionKind::usercode_module || (other.from < area.to && other.to > area.from)) other = area;
    }
    throw Error(WouldOverwrite{change, other});
}

}  // namespace zozo::ops
