#include "logo/fit.hpp"

#include <algorithm>
#include <vector>

#include "logo/pgx.hpp"

namespace zozo::logo {

PictureSize fitted_size(std::uint32_t width, std::uint32_t height) {
    if (width <= screen_width && height <= screen_height) return {width, height};
    const std::uint64_t w = width;
    const std::uint64_t h = height;
    // Width limits when width / height >= 640 / 480.
    if (w * screen_height >= h * screen_width) {
        const std::uint64_t rows = (h * screen_width + w / 2) / w;
        return {screen_width, static_cast<std::uint32_t>(std::max<std::uint64_t>(rows, 1))};
    }
    const std::uint64_t columns = (w * screen_height + h / 2) / h;
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(columns, 1)), screen_height};
}

namespace {

// Calls add(out, overlap) for each new pixel that old pixel `i` of `from`
// covers part of, going down to `to` pixels: in units of 1/to of an old
// pixel, old pixel i spans [i * to, (i + 1) * to) and new pixel o spans
// [o * from, (o + 1) * from).
template <class Add>
void overlaps(std::uint64_t i, std::uint64_t from, std::uint64_t to, Add add) {
    std::uint64_t lo = i * to;
    const std::uint64_t hi = lo + to;
    std::uint64_t o = lo / from;
    while (lo < hi) {
        const std::uint64_t end = std::min(hi, (o + 1) * from);
        add(static_cast<std::size_t>(o), end - lo);
        lo = end;
        ++o;
    }
}

}  // namespace

Picture scale_down(const Picture& picture, PictureSize size) {
    const std::uint64_t w = picture.width;
    const std::uint64_t h = picture.height;
    const std::size_t nw = size.width;
    const std::size_t nh = size.height;
    std::vector<std::uint64_t> sums(nw * nh * 3, 0);
    std::vector<std::uint64_t> row(nw * 3);
    for (std::uint64_t y = 0; y < h; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (std::uint64_t x = 0; x < w; ++x) {
            const Rgb c = picture.colour(static_cast<std::size_t>(y * w + x));
            overlaps(x, w, nw, [&](std::size_t o, std::uint64_t part) {
                row[3 * o] += part * c.r;
                row[3 * o + 1] += part * c.g;
                row[3 * o + 2] += part * c.b;
            });
        }
        overlaps(y, h, nh, [&](std::size_t o, std::uint64_t part) {
            std::uint64_t* out = sums.data() + o * nw * 3;
            for (std::size_t k = 0; k < nw * 3; ++k) out[k] += part * row[k];
        });
    }
    Picture scaled;
    scaled.source = picture.source;
    scaled.width = size.width;
    scaled.height = size.height;
    scaled.rgb.resize(sums.size());
    const std::uint64_t area = w * h;  // the weight of each new pixel
    for (std::size_t k = 0; k < sums.size(); ++k) scaled.rgb[k] = static_cast<std::uint8_t>((sums[k] + area / 2) / area);
    return scaled;
}

}  // namespace zozo::logo
