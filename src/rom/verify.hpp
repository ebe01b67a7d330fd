#pragma once

// The check of a written image against the image it was made from. Each
// function throws "Verification of the new image failed" (exit code 8) with
// a detail line saying which check failed and where.

#include <cstdint>
#include <optional>

#include "core/image_reader.hpp"
#include "rom/chain.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// The output's chain, walked from its start as the input's is and on to its
// end, reaches every module the input's chain reached, in the same order,
// with the same header bytes, and ends the same way; the module at
// `replaced->pos` carries `replaced->header` instead. The caller has checked
// that the images differ only in [changed_from, changed_to); `input_control`
// is the input's control block (nullopt: it has none). The output's control
// block is searched for again only when the change could have made a
// difference to that search.
void verify_chain(ImageReader& input, ImageReader& output, std::uint32_t address_mask,
                  const std::optional<ControlBlockAt>& input_control, std::uint64_t changed_from,
                  std::uint64_t changed_to, const std::optional<ChainEntry>& replaced);

// The whole check of a module replacement, in this order: every byte outside
// the module's 27 + FootPr bytes equals the input's; the chain (see
// verify_chain); the module holds `header`'s Compress bytes of payload that
// decode to exactly the `header.expanded` bytes of `data`, followed by 0xFF
// up to the footprint.
void verify_replacement(ImageReader& input, ImageReader& output, std::uint32_t address_mask,
                        const ModuleLookup& module, const ModuleHeader& header, ByteSource& data);

}  // namespace zozo::rom
