#pragma once

// The owner map of an image: every structure the lookups find and the bytes
// each owns. The control block; every module of the chain, its footprint
// (27 + FootPr bytes) split into header, payload and fill; the usercode
// area's header, each descriptor (the end descriptor included), each usercode
// module's Size bytes at its Offset, and the area's free bytes. It keeps a
// few bytes per module (where its header is) and none per descriptor: both
// are read again from the image when they are looked at.
//
// INFO shows what overlaps what; every writing function checks, before it
// writes, that the bytes it changes overlap nothing they may not.

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "core/image_reader.hpp"
#include "ops/regions.hpp"
#include "rom/chain.hpp"
#include "rom/headers.hpp"
#include "rom/image.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

class OwnerMap {
public:
    // Everything the lookups find in `image`: the control block search and
    // the chain to its end, the usercode area's search and walk. A search
    // that fails is kept as its failure and leaves its structures out. The
    // image must outlive the map.
    explicit OwnerMap(ImageReader& image);
    // The same, the chain starting at the control block a lookup found.
    OwnerMap(ImageReader& image, const rom::ControlBlockAt& control);
    // The same, with the usercode area a scan of `image` found.
    OwnerMap(ImageReader& image, const usercode::UsercodeArea& area);

    rom::Image rom() const { return rom::Image(*image_); }
    // The chain walked from the control block (none: no control block, or
    // its search failed, see chain_failure).
    const rom::ChainWalk& chain() const { return chain_; }
    const std::exception_ptr& chain_failure() const { return chain_failure_; }
    // The usercode area (a walk that failed included), or nothing and why.
    const std::optional<usercode::UsercodeArea>& area() const { return area_; }
    const std::exception_ptr& area_failure() const { return area_failure_; }

    // Module `index` of the chain, its header read again.
    rom::ChainEntry module(std::size_t index) const;
    // The usercode area as a whole, from its header to the top of its
    // descriptors (cut at the end of the file). Needs an area.
    Region area_region() const;

    // For INFO, found by sorting the regions, at most one per line of the
    // map in line order (the modules, then the usercode descriptors):
    // - a module's footprint that reaches over another module's header, the
    //   control block or any part of the usercode area;
    // - a usercode descriptor, or its module's bytes, that overlap a module's
    //   header or payload, the control block, the area's header, another
    //   descriptor or a usercode module (its own included).
    // A usercode area in a module's fill is shown at the module only. Where a
    // line overlaps several regions, the one shown is one that reaches into
    // it from before, else the first one that starts inside it.
    std::vector<Overlap> overlaps() const;

    // Before writing: throws WouldOverwrite when `change` overlaps a region
    // it may not. A module's footprint may overlap only its own module's
    // regions and the fill of others; the bytes USER adds may overlap the
    // fill of modules and the area's free bytes (the new descriptor also the
    // end descriptor it replaces), nothing else; the data DELUSER moves
    // down may overlap usercode modules, the free bytes and the fill of
    // modules, the descriptors it moves up other descriptors and the fill of
    // modules. A usercode region a
    // footprint overlaps is named as the usercode area, unless it is a
    // usercode module outside the area.
    void require_free(const Change& change) const;

private:
    void read_area();
    // Calls visit(region, index) for every region, in this order: the
    // control block; each module's header, payload and fill, in chain order;
    // the area's header, each descriptor from the top, each usercode module,
    // the free bytes. Empty regions are left out. `index` is the module's
    // index in chain order or the descriptor's from the top (0 for the
    // others).
    template <class Visit>
    void for_each_region(Visit&& visit) const;
    // The naming position of the region of `kind` and `index`.
    std::uint32_t position_of(RegionKind kind, std::size_t index) const;

    ImageReader* image_;
    rom::ChainWalk chain_;
    std::exception_ptr chain_failure_;
    std::optional<usercode::UsercodeArea> area_;
    std::exception_ptr area_failure_;
};

}  // namespace zozo::ops
