#pragma once

#include <cstdint>
#include <optional>

namespace zozo::logo {

// Where the logo goes and which colours it keeps.
struct LogoPlacement {
    // Left column / top row when given and below 640 / 480; otherwise the
    // picture is centred on that axis.
    std::optional<std::uint16_t> x;
    std::optional<std::uint16_t> y;
    // Keep the picture's own colours as a custom palette instead of showing
    // each in its nearest standard colour.
    bool custom_palette = false;
};

}  // namespace zozo::logo
