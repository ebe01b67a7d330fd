#pragma once

// The check of a written image before it is put in place, against the image
// it was made from. Each function throws VerifyFailed with a detail saying
// which check failed and where.

#include <cstdint>
#include <optional>
#include <string>

#include "core/byte_io.hpp"
#include "core/image_reader.hpp"
#include "ops/errors.hpp"
#include "ops/owner_map.hpp"
#include "rom/chain.hpp"
#include "rom/headers.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "usercode/area.hpp"
#include "usercode/remove.hpp"

namespace zozo::ops {

// "Verification of the new image failed" with `detail`.
Error verification_failure(std::string detail);

// The first check of a new image: it has the ROM's length.
void require_image_size(std::uint64_t size, std::uint64_t rom_size);

// Compares `count` bytes at `pos` of both images; throws
// verification_failure("<what> differs at 0x...") at the first difference.
void require_same_bytes(ImageReader& expected, ImageReader& actual, std::uint64_t pos, std::uint64_t count,
                        const std::string& what);

// The output's chain, walked from its start as the input's is and on to its
// end, reaches every module the input's chain reached, in the same order,
// with the same header bytes, and ends the same way; the module at
// `replaced->pos` carries `replaced->header` instead. The caller has checked
// that the images differ only in [changed_from, changed_to); `input_control`
// is the input's control block (nullopt: it has none). The output's control
// block is searched for again only when the change could have made a
// difference to that search.
void verify_chain(const rom::Image& input, const rom::Image& output,
                  const std::optional<rom::ControlBlockAt>& input_control, std::uint64_t changed_from,
                  std::uint64_t changed_to, const std::optional<rom::ChainEntry>& replaced);

// The whole check of a module replacement, in this order: every byte outside
// the module's 27 + FootPr bytes equals the input's; the chain (see
// verify_chain); the module holds `header`'s Compress bytes of payload that
// decode to exactly the `header.expanded` bytes of `data`, followed by 0xFF
// up to the footprint.
void verify_replacement(const rom::Image& input, const rom::Image& output, const rom::ModuleLookup& module,
                        const rom::ModuleHeader& header, ByteSource& data);

// The usercode area of the written image, read at `before`'s place or
// searched anew, where `before` found it and walked to its end descriptor;
// verification_failure("usercode area: ...") otherwise.
usercode::UsercodeArea area_found_again(ImageReader& output, const usercode::UsercodeArea& before, bool at_its_place);


// The check of an image a module was added to: the output's area is found
// where it was and lists every entry of `before` unchanged, then `entry`,
// then the end descriptor as it was; the bytes `entry` describes equal
// `module`'s; every byte outside the module data and the two descriptor
// places equals the input's.
void verify_usercode_added(ImageReader& input, ImageReader& output, const usercode::UsercodeArea& before,
                           const usercode::UsercodeEntry& entry, ImageReader& module);

// After a module replacement changed [changed_from, changed_to): the search
// of the new image finds the usercode area the ROM's found (`input`'s), no
// valid area header in the changed bytes coming before it.
void verify_area_kept(const OwnerMap& input, ImageReader& output, std::uint64_t changed_from,
                      std::uint64_t changed_to);

// The check of an image a module was taken out of: a fresh scan of the
// output's area finds it where it was and lists exactly the descriptors of
// `removal`; every other module's bytes are where its new descriptor says,
// as they were; the bytes freed at the top of the data and at the end
// descriptor's old place are 0xFF and the free bytes between are as they
// were; nothing outside the area's module data and descriptors changed.
void verify_usercode_removed(ImageReader& input, ImageReader& output, const usercode::UsercodeArea& before,
                             const usercode::Removal& removal);

// The check that a usercode change within [from, to) left the module chain
// as it was, where the ROM has a chain the control block search can find.
void verify_chain_outside(const rom::Image& rom, const rom::Image& written, std::uint64_t from, std::uint64_t to);

// The check that adding usercode left the module chain as it was, where the
// ROM has a chain the control block search can find (a search that runs past
// the end of the ROM leaves nothing to compare). `layout` is the area's
// layout before the module was added.
void verify_chain_after_usercode(const rom::Image& rom, const rom::Image& written,
                                 const usercode::UsercodeLayout& layout);

}  // namespace zozo::ops
