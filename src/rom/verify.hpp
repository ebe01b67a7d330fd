#pragma once

// The check of a written image against the image it was made from. Each
// function throws "Verification of the new image failed" (exit code 8) with
// a detail line saying which check failed and where.

#include <cstdint>
#include <optional>

#include "core/image.hpp"
#include "rom/chain.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// The output's chain, walked from its start as the input's is and on to its
// end, reaches every module the input's chain reached, in the same order,
// with the same header bytes, and ends the same way; the module at
// `replaced->pos` carries `replaced->header` instead.
void verify_chain(ImageReader& input, ImageReader& output, std::uint32_t address_mask,
                  const std::optional<ChainEntry>& replaced);

// The module at `pos` of the output holds `header`'s Compress bytes of
// payload that decode to exactly the `header.expanded` bytes of `data`,
// followed by 0xFF up to the footprint; every byte outside the module's
// 27 + FootPr bytes equals the input's.
void verify_replaced_module(ImageReader& input, ImageReader& output, std::uint32_t pos, const ModuleHeader& header,
                            ImageSource& data);

}  // namespace zozo::rom
