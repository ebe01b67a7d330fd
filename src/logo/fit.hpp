#pragma once

// Scaling a picture down to the screen.

#include <cstdint>

#include "logo/picture.hpp"

namespace zozo::logo {

struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The size a picture of `width` x `height` is scaled to so that it fits
// 640 x 480 with its aspect kept: the side that limits becomes 640 or 480,
// the other its share rounded to the nearest pixel (at least 1). A picture
// that fits already keeps its size.
PictureSize fitted_size(std::uint32_t width, std::uint32_t height);

// The picture at `size` (not larger than its own) by area averaging: each
// new pixel is the mean of the old pixels under it, each weighted by the
// part of it that it covers, rounded to the nearest value. Exact integer
// arithmetic. The result is true colour.
Picture scale_down(const Picture& picture, PictureSize size);

}  // namespace zozo::logo
