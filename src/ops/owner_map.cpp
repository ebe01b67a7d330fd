#include "ops/owner_map.hpp"

#include <algorithm>
#include <tuple>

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
constexpr std::uint32_t footprint_kind = 15;  // the footprints asked about in the first sweep

std::uint32_t id_of(std::uint32_t kind, std::size_t index) {
    return kind << index_bits | static_cast<std::uint32_t>(index);
}
std::uint32_t id_of(RegionKind kind, std::size_t index) { return id_of(static_cast<std::uint32_t>(kind), index); }
std::uint32_t kind_of(std::uint32_t id) { return id >> index_bits; }
std::uint32_t index_of(std::uint32_t id) { return id & ((1u << index_bits) - 1); }

Item item_of(const Region& r, std::size_t index) {
    return {static_cast<std::uint32_t>(r.from), static_cast<std::uint32_t>(r.to), id_of(r.kind, index)};
}

}  // namespace

std::vector<Overlap> OwnerMap::overlaps() const {
    std::vector<Overlap> found;
    const auto record = [&](std::uint32_t line, Overlap::Part part, std::uint32_t other) {
        const auto kind = static_cast<RegionKind>(kind_of(other));
        found.push_back({line, part, kind, position_of(kind, index_of(other))});
    };

    // Sorted by where they start, every region that overlaps a given one
    // either starts before it, and then the one reaching furthest among
    // those does, or starts inside it, and then the next one in the order
    // does: each region needs a look at a running maximum and at its
    // neighbour.
    std::vector<Item> items;
    {
        // The footprints, against the headers of the chain, the control
        // block and every part of the usercode area. At one start the
        // footprint comes before the regions it is compared with, so that
        // its own header is met behind it and passed over.
        for_each_region([&](const Region& r, std::size_t index) {
            if (r.kind != RegionKind::module_payload && r.kind != RegionKind::module_fill) items.push_back(item_of(r, index));
        });
        const rom::Image image = rom();
        for (std::size_t i = 0; i < chain_.positions.size(); ++i) {
            const std::uint32_t pos = chain_.positions[i];
            const std::uint64_t end = std::uint64_t{pos} + rom::ModuleHeader::size + rom::read_header(image, pos).footprint;
            items.push_back({pos, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, image_->size())),
                             id_of(footprint_kind, i)});
        }
        const auto target = [](const Item& it) { return kind_of(it.id) != footprint_kind; };
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            return std::make_tuple(a.from, target(a), a.id) < std::make_tuple(b.from, target(b), b.id);
        });
        std::uint32_t reach = 0, reaching = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const Item& it = items[k];
            if (target(it)) {
                if (it.to > reach) reach = it.to, reaching = it.id;
                continue;
            }
            const std::uint32_t line = index_of(it.id);
            if (reach > it.from) {
                record(line, Overlap::Part::footprint, reaching);
                continue;
            }
            // Behind it: its own header, at most one other footprint (no two
            // modules share a start), then the first region it may overlap.
            for (std::size_t n = k + 1; n < items.size() && items[n].from < it.to; ++n) {
                if (!target(items[n]) || items[n].id == id_of(RegionKind::module_header, line)) continue;
                record(line, Overlap::Part::footprint, items[n].id);
                break;
            }
        }
    }
    items.clear();
    items.shrink_to_fit();

    // The descriptors and the usercode modules, against the headers and
    // payloads of the chain, the control block, the area's header and each
    // other.
    for_each_region([&](const Region& r, std::size_t index) {
        if (r.kind != RegionKind::module_fill && r.kind != RegionKind::free_bytes) items.push_back(item_of(r, index));
    });
    std::sort(items.begin(), items.end(),
              [](const Item& a, const Item& b) { return std::tie(a.from, a.id) < std::tie(b.from, b.id); });
    std::uint32_t reach = 0, reaching = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Item& it = items[k];
        const auto kind = static_cast<RegionKind>(kind_of(it.id));
        if (kind == RegionKind::descriptor || kind == RegionKind::usercode_module) {
            const Overlap::Part part = kind == RegionKind::descriptor ? Overlap::Part::descriptor : Overlap::Part::data;
            if (reach > it.from) {
                record(index_of(it.id), part, reaching);
            } else if (k + 1 < items.size() && items[k + 1].from < it.to) {
                record(index_of(it.id), part, items[k + 1].id);
            }
        }
        if (it.to > reach) reach = it.to, reaching = it.id;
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
            if (!footprint) return;  // where USER adds
            break;
        case RegionKind::descriptor:
            if (change.what == Change::What::new_descriptor && r.at == change.at) return;  // the end descriptor replaced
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
