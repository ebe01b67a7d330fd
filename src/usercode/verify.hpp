#pragma once

#include "core/image_reader.hpp"
#include "usercode/area.hpp"

namespace zozo::usercode {

// The check of an image a module was added to: a fresh scan of the output's
// area finds it where it was, lists every entry of `before` unchanged, then
// `entry`, then the end descriptor as it was; the bytes `entry` describes
// equal `module`'s; every byte outside the module data and the two
// descriptor places equals the input's. Throws "Verification of the new image
// failed" (exit code 8) with a detail line saying which check failed and where.
void verify_usercode_added(ImageReader& input, ImageReader& output, const UsercodeArea& before,
                           const UsercodeEntry& entry, ImageReader& module);

}  // namespace zozo::usercode
