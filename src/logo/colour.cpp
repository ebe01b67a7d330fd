/*
 * Turns a picture into colour values 0-15, together with the palette behind them and figures for
 * how much colour was lost. Indexed pictures are mapped entry by entry, except when dithering onto
 * the standard colours; everything else goes pixel by pixel through a histogram and a target
 * palette. When a custom palette has to be chosen, median cut supplies starting centres and
 * k-means rounds refine them. Errors are measured against the colours as displayed, so rounding to
 * 6 bits per component counts as loss.
 */
#include "logo/colour.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "logo/pgx.hpp"
#include "logo/screen.hpp"

namespace zozo::logo {

namespace {

// Indices are 8 bits wide, so a table of this size can be subscripted by any index without a range
// check.
constexpr std::size_t largest_palette = 256;

unsigned distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// At most 3 * 255 * 255 = 195075, so one distance fits easily in 32 bits; sums over pixels do not
// and are kept in 64.
std::uint32_t squared(Rgb a, Rgb b) {
    const int dr = a.r - b.r;
    const int dg = a.g - b.g;
    const int db = a.b - b.b;
    return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

// Red sits in the highest byte, so sorting packed values orders by red, then green, then blue. The
// component lambda in choose_palette depends on this layout.
std::uint32_t pack(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }
Rgb unpack(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The distinct colours of a picture, ascending by packed value, with the
// number of pixels of each.
struct Histogram {
    std::vector<std::uint32_t> colour;
    std::vector<std::uint32_t> count;
};

// Sorts one packed value per pixel and counts runs of equal neighbours: sorted values 5, 5, 9 give
// colours 5, 9 with counts 2, 1. A picture without pixels gives an empty histogram.
Histogram histogram(const Picture& picture) {
    std::vector<std::uint32_t> all(picture.pixels());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = pack(picture.colour(i));
    std::sort(all.begin(), all.end());
    Histogram h;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        h.colour.push_back(all[i]);
        h.count.push_back(static_cast<std::uint32_t>(j - i));
        i = j;
    }
    return h;
}

// A palette of shown colours and the rule that picks one for a colour.
struct Target {
    std::vector<Rgb> shown;
    bool standard = false;  // nearest by the sum of component distances, else by squared distance

    // The strict comparison gives a tie to the lowest index, and an empty palette yields 0. The
    // result indexes shown.
    std::uint8_t nearest(Rgb c) const {
        if (standard) return nearest_standard_colour(c);
        std::uint32_t best = 0xFFFFFFFF;
        std::uint8_t value = 0;
        for (std::size_t j = 0; j < shown.size(); ++j) {
            const std::uint32_t d = squared(c, shown[j]);
            if (d < best) {
                best = d;
                value = static_cast<std::uint8_t>(j);
            }
        }
        return value;
    }
};

// The colours are listed although nearest does not scan them in standard mode: map_dithered and
// total_error look up the displayed colour there by value.
Target standard_target() {
    Target t;
    t.standard = true;
    for (std::uint8_t v = 0; v < palette_entries; ++v) t.shown.push_back(standard_colour(v));
    return t;
}

// Each pixel its nearest colour of the target.
std::vector<std::uint8_t> map_nearest(const Picture& picture, const Target& target) {
    std::vector<std::uint8_t> values(picture.pixels());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = target.nearest(picture.colour(i));
    return values;
}

// Floyd-Steinberg error diffusion, rows from the top, left to right: each
// pixel's error to the colour it got is passed on, 7/16 to the right, 3/16
// below left, 5/16 below and 1/16 below right. Integer arithmetic, so the
// result is the same everywhere.
std::vector<std::uint8_t> map_dithered(const Picture& picture, const Target& target) {
    const std::size_t w = picture.width;
    std::vector<std::uint8_t> values(picture.pixels());
    // Errors in 1/16 units, per component, with a column of margin each side.
    std::vector<int> current((w + 2) * 3, 0);
    std::vector<int> next((w + 2) * 3, 0);
    for (std::size_t y = 0; y < picture.height; ++y) {
        // After the swap this buffer holds errors already used up by an earlier row; without
        // clearing they would be added a second time.
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            const Rgb c = picture.colour(i);
            // Pixel x owns slot x + 1. The below-left share of the first pixel and the right
            // shares of the last one land in the margin slots, which no pixel reads, so error
            // leaving the sides is dropped.
            int* e = &current[(x + 1) * 3];
            // Adding 8 before the shift rounds sixteenths to the nearest whole unit, halves
            // upwards: 24 becomes 2 and -24 becomes -1.
            const int want[3] = {c.r + ((e[0] + 8) >> 4), c.g + ((e[1] + 8) >> 4), c.b + ((e[2] + 8) >> 4)};
            // The error below is taken from this clamped colour, not from the unclamped one, so an
            // excess beyond 0-255 is discarded instead of piling up across areas the palette
            // cannot reach.
            const Rgb adjusted{static_cast<std::uint8_t>(std::clamp(want[0], 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(want[1], 0, 255)),
                               static_cast<std::uint8_t>(std::clamp(want[2], 0, 255))};
            const std::uint8_t v = target.nearest(adjusted);
            values[i] = v;
            const Rgb got = target.shown[v];
            const int error[3] = {adjusted.r - got.r, adjusted.g - got.g, adjusted.b - got.b};
            // The weights add up to 16, so the shares hold the whole error in sixteenths. An error
            // of 10 puts 70 in the right neighbour's slot, which alone would shift that pixel by
            // (70 + 8) >> 4 = 4.
            for (int k = 0; k < 3; ++k) {
                current[(x + 2) * 3 + k] += 7 * error[k];
                next[x * 3 + k] += 3 * error[k];
                next[(x + 1) * 3 + k] += 5 * error[k];
                next[(x + 2) * 3 + k] += error[k];
            }
        }
        std::swap(current, next);
    }
    return values;
}

// Compares with the picture's own colours even after dithering, not with the adjusted ones, so
// dithered and plain results are on the same scale.
std::uint64_t total_error(const Picture& picture, const std::vector<std::uint8_t>& values, const Target& target) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) sum += squared(picture.colour(i), target.shown[values[i]]);
    return sum;
}

// The 6-bit DAC value whose shown 8-bit value is nearest to sum / weight.
std::uint8_t best_dac(std::uint64_t sum, std::uint64_t weight) {
    std::uint8_t best = 0;
    std::uint64_t best_d = ~std::uint64_t{0};
    for (std::uint8_t v = 0; v < 64; ++v) {
        const std::uint64_t shown = std::uint64_t{dac_to_8bit(v)} * weight;
        const std::uint64_t d = shown > sum ? shown - sum : sum - shown;
        if (d < best_d) {
            best_d = d;
            best = v;
        }
    }
    return best;
}

// A colour that the DAC shows as it is: each component dac_to_8bit of a
// 6-bit value.
Rgb dac_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {dac_to_8bit(r), dac_to_8bit(g), dac_to_8bit(b)}; }

// 16 colours for a picture of more: median cut of the histogram (the box
// with the largest squared error split at the weighted median of its
// longest side, until there are 16), then k-means rounds (each colour to its
// nearest centre, each centre to the DAC colour nearest its members' mean)
// while the total error falls. Every step is in integers or exactly
// rounded, and ties go the same way each time: the result is deterministic.
std::vector<Rgb> choose_palette(const Histogram& h) {
    // The caller passes more than 16 colours, so a box that can still be split exists until there
    // are 16. An empty histogram would make box_error divide zero by zero.
    const std::size_t n = h.colour.size();
    struct Box {
        std::size_t begin, end;
        double error;
    };
    // A permutation of histogram indices. Each box is a range [begin, end) of it, and a split
    // reorders only inside its own range, so the other boxes stay valid.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto component = [&](std::size_t i, int axis) { return (h.colour[i] >> (16 - 8 * axis)) & 0xFF; };
    // Weighted sum of squared deviations from the mean, per axis, as s2 - s * s / w. On one axis,
    // values 10 (count 1) and 20 (count 3) give w = 4, s = 70, s2 = 1300 and so 1300 - 4900 / 4 =
    // 75.
    auto box_error = [&](std::size_t begin, std::size_t end) {
        double e = 0;
        for (int axis = 0; axis < 3; ++axis) {
            double w = 0, s = 0, s2 = 0;
            for (std::size_t k = begin; k < end; ++k) {
                const double c = component(order[k], axis);
                w += h.count[order[k]];
                s += h.count[order[k]] * c;
                s2 += h.count[order[k]] * c * c;
            }
            e += s2 - s * s / w;
        }
        return e;
    };
    std::vector<Box> boxes{{0, n, box_error(0, n)}};
    while (boxes.size() < palette_entries) {
        // An index equal to boxes.size() means nothing picked yet. Boxes of a single colour are
        // passed over, since they cannot be divided, and equal errors leave the earlier box
        // chosen.
        std::size_t pick = boxes.size();
        for (std::size_t b = 0; b < boxes.size(); ++b)
            if (boxes[b].end - boxes[b].begin > 1 && (pick == boxes.size() || boxes[b].error > boxes[pick].error))
                pick = b;
        if (pick == boxes.size()) break;
        Box box = boxes[pick];
        int axis = 0;
        unsigned widest = 0;
        for (int a = 0; a < 3; ++a) {
            unsigned lo = 255, hi = 0;
            for (std::size_t k = box.begin; k < box.end; ++k) {
                lo = std::min(lo, component(order[k], a));
                hi = std::max(hi, component(order[k], a));
            }
            // On equal ranges the earlier axis wins: red before green before blue.
            if (hi - lo > widest) {
                widest = hi - lo;
                axis = a;
            }
        }
        // std::sort does not keep equal elements in order, so the histogram index settles ties;
        // otherwise the cut could differ between library implementations.
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(box.begin), order.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [&](std::size_t a, std::size_t b) {
                      return component(a, axis) != component(b, axis) ? component(a, axis) < component(b, axis) : a < b;
                  });
        std::uint64_t weight = 0;
        for (std::size_t k = box.begin; k < box.end; ++k) weight += h.count[order[k]];
        std::uint64_t half = 0;
        std::size_t cut = box.begin + 1;
        // Stopping one short of the end keeps both halves non-empty. Counts 5, 1, 1 cut after the
        // first colour, as 2 * 5 >= 7; counts 1, 1, 6 never reach half and cut before the last.
        for (std::size_t k = box.begin; k + 1 < box.end; ++k) {
            half += h.count[order[k]];
            cut = k + 1;
            if (2 * half >= weight) break;
        }
        // The lower half takes over the old box's place and the upper half is appended, so box
        // numbers remain dense and can serve as centre numbers.
        boxes[pick] = {box.begin, cut, box_error(box.begin, cut)};
        boxes.push_back({cut, box.end, box_error(cut, box.end)});
    }

    // Centres from the boxes' means.
    std::vector<std::uint32_t> member(n);
    for (std::size_t b = 0; b < boxes.size(); ++b)
        for (std::size_t k = boxes[b].begin; k < boxes[b].end; ++k) member[order[k]] = static_cast<std::uint32_t>(b);
    const std::size_t k_count = boxes.size();
    std::vector<Rgb> centres(k_count);
    // Moves each centre to the DAC colour nearest the weighted mean of its members. It reads
    // member, which must therefore be filled first, by the boxes or by the latest assign.
    auto update = [&](std::vector<Rgb>& out) {
        std::vector<std::array<std::uint64_t, 4>> sums(k_count, {0, 0, 0, 0});
        for (std::size_t i = 0; i < n; ++i) {
            const Rgb c = unpack(h.colour[i]);
            auto& s = sums[member[i]];
            s[0] += std::uint64_t{c.r} * h.count[i];
            s[1] += std::uint64_t{c.g} * h.count[i];
            s[2] += std::uint64_t{c.b} * h.count[i];
            s[3] += h.count[i];
        }
        for (std::size_t j = 0; j < k_count; ++j) {
            if (sums[j][3] == 0) continue;  // kept where it was
            out[j] = dac_colour(best_dac(sums[j][0], sums[j][3]), best_dac(sums[j][1], sums[j][3]),
                                best_dac(sums[j][2], sums[j][3]));
        }
    };
    update(centres);

    // Rewrites member with each colour's nearest centre and returns the total error for those
    // centres. It also finds the colour with the largest weighted error; worst stays n when every
    // colour is matched exactly.
    auto assign = [&](const std::vector<Rgb>& c) {
        std::uint64_t error = 0;
        std::vector<std::uint64_t> cluster_weight(k_count, 0);
        std::size_t worst = n;
        std::uint64_t worst_error = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Rgb colour = unpack(h.colour[i]);
            std::uint32_t best = 0xFFFFFFFF;
            for (std::size_t j = 0; j < k_count; ++j) {
                const std::uint32_t d = squared(colour, c[j]);
                if (d < best) {
                    best = d;
                    member[i] = static_cast<std::uint32_t>(j);
                }
            }
            const std::uint64_t e = std::uint64_t{best} * h.count[i];
            error += e;
            cluster_weight[member[i]] += h.count[i];
            if (e > worst_error) {
                worst_error = e;
                worst = i;
            }
        }
        // A centre that lost all its colours moves to the colour worst served.
        for (std::size_t j = 0; j < k_count && worst < n; ++j) {
            if (cluster_weight[j] != 0) continue;
            member[worst] = static_cast<std::uint32_t>(j);
            break;
        }
        return error;
    };

    std::vector<Rgb> best = centres;
    std::uint64_t best_error = assign(centres);
    // Each round needs the membership left by the previous assign. A round that fails to lower the
    // error ends the search, and best still holds the centres from before it; 64 rounds is the
    // upper limit.
    for (int round = 0; round < 64; ++round) {
        update(centres);
        const std::uint64_t error = assign(centres);
        if (error >= best_error) break;
        best_error = error;
        best = centres;
    }
    return best;
}

}  // namespace

std::uint8_t nearest_standard_colour(Rgb c) {
    // The largest possible sum is 3 * 255 = 765, so the first entry always replaces this start
    // value.
    unsigned best = 0xFFFF;
    std::uint8_t value = 0;
    for (std::size_t j = 0; j < palette_entries; ++j) {
        const auto& ref = reference_palette[j];  // blue, green, red
        const unsigned d = distance(c.b, ref[0]) + distance(c.g, ref[1]) + distance(c.r, ref[2]);
        if (d < best) {
            best = d;
            value = static_cast<std::uint8_t>(j);
        }
    }
    return value;
}

Rgb standard_colour(std::uint8_t v) {
    // The mask keeps the subscript within 16 entries, so 17 reads entry 1. Entries are stored blue
    // first, hence the reversed order below.
    const auto& ref = reference_palette[v & 0x0F];
    return {ref[2], ref[1], ref[0]};
}

Rgb shown_colour(Rgb c) {
    return dac_colour(static_cast<std::uint8_t>(c.r >> 2), static_cast<std::uint8_t>(c.g >> 2),
                      static_cast<std::uint8_t>(c.b >> 2));
}

// Divides by three components per pixel: a squared error of 300 over one pixel gives sqrt(100) =
// 10. No pixels gives 0 instead of a division by zero.
double rms_error(std::uint64_t squared_error, std::size_t pixels) {
    return pixels == 0 ? 0.0 : std::sqrt(static_cast<double>(squared_error) / (3.0 * static_cast<double>(pixels)));
}

Reduction reduce_colours(const Picture& picture, bool custom, bool dither) {
    Reduction out;
    const std::size_t pixels = picture.pixels();

    // With a custom palette an indexed picture keeps its own entries, so a dither request has no
    // effect on it. Dithering onto the standard colours needs neighbouring pixels and takes the
    // pixel path.
    if (picture.indexed && (custom || !dither)) {
        // Entry by entry. The palette as the file holds it, black past its end.
        std::vector<Rgb> entries(std::max(picture.index_values, picture.palette.size()));
        std::copy(picture.palette.begin(), picture.palette.end(), entries.begin());
        std::array<bool, largest_palette> used{};
        for (const std::uint8_t v : picture.index) used[v] = true;
        std::vector<std::uint8_t> used_values;
        for (std::size_t i = 0; i < largest_palette; ++i)
            if (used[i]) used_values.push_back(static_cast<std::uint8_t>(i));
        std::vector<std::uint32_t> used_colours;
        for (const std::uint8_t v : used_values) used_colours.push_back(pack(entries[v]));
        // Counts distinct colours, not entries: two used entries of the same colour count once.
        std::sort(used_colours.begin(), used_colours.end());
        out.colours = static_cast<std::size_t>(std::unique(used_colours.begin(), used_colours.end()) - used_colours.begin());

        std::vector<std::uint8_t> map(picture.index_values, PgxImage::no_colour);
        std::vector<Rgb> shown(palette_entries);
        if (custom) {
            // The limit applies to used entries, even when some share a colour; 17 used entries of
            // one colour are still refused.
            if (used_values.size() > palette_entries)
                throw PictureError(PictureError::Kind::TooManyEntries, picture.source.format, picture.width,
                                   picture.height, static_cast<std::int64_t>(used_values.size()));
            // used_values is ascending, so its last element is the highest index in use. In this
            // branch unused entries below 16 also keep their number and colour.
            if (used_values.empty() || used_values.back() < palette_entries) {
                for (std::size_t i = 0; i < std::min(picture.index_values, palette_entries); ++i)
                    map[i] = static_cast<std::uint8_t>(i);
            } else {
                // Used indices 3, 20 and 200 become 0, 1 and 2; unused entries stay at no_colour.
                for (std::size_t j = 0; j < used_values.size(); ++j) map[used_values[j]] = static_cast<std::uint8_t>(j);
            }
            std::array<Rgb, palette_entries> slots{};
            for (std::size_t i = 0; i < map.size(); ++i)
                if (map[i] != PgxImage::no_colour) slots[map[i]] = entries[i];
            out.palette = slots;
            for (std::size_t j = 0; j < palette_entries; ++j) shown[j] = shown_colour(slots[j]);
            out.choice = ColourChoice::PaletteKept;
        } else {
            for (std::size_t i = 0; i < map.size(); ++i) map[i] = nearest_standard_colour(entries[i]);
            for (std::uint8_t j = 0; j < palette_entries; ++j) shown[j] = standard_colour(j);
        }
        out.values.resize(pixels);
        // Every index must be below index_values, the size of map. The error is taken to the
        // displayed colour, so even kept entries can show a loss.
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t v = map[picture.index[i]];
            out.values[i] = v;
            out.squared_error += squared(entries[picture.index[i]], shown[v]);
        }
        if (!custom) out.standard_squared_error = out.squared_error;
        // Cut to the entries the picture's palette really has; the black ones added past its end
        // are not reported.
        out.colour_map.assign(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(std::min(map.size(), picture.palette.size())));
        return out;
    }

    const Histogram h = histogram(picture);
    out.colours = h.colour.size();
    if (!custom) {
        const Target target = standard_target();
        // Done even when dithering follows, because standard_squared_error is defined by the
        // undithered nearest match.
        out.values = map_nearest(picture, target);
        out.standard_squared_error = total_error(picture, out.values, target);
        out.squared_error = out.standard_squared_error;
        if (dither) {
            out.values = map_dithered(picture, target);
            out.dithered = true;
            out.squared_error = total_error(picture, out.values, target);
        }
        return out;
    }

    // Custom palette of a true colour picture.
    std::vector<Rgb> colours;
    Target target;
    if (h.colour.size() <= palette_entries) {
        // Its own colours, in order of first appearance.
        out.values.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const Rgb c = picture.colour(i);
            const auto at = std::find(colours.begin(), colours.end(), c);
            // The position must be taken before push_back, which may invalidate the iterator. For
            // a new colour it equals the current size, which is the number the colour then
            // receives.
            out.values[i] = static_cast<std::uint8_t>(at - colours.begin());
            if (at == colours.end()) colours.push_back(c);
        }
        out.choice = ColourChoice::Exact;
        // Used only to measure the error here; the palette returned keeps the unrounded 8-bit
        // colours.
        for (const Rgb c : colours) target.shown.push_back(shown_colour(c));
    } else {
        target.shown = choose_palette(h);
        out.values = dither ? map_dithered(picture, target) : map_nearest(picture, target);
        out.dithered = dither;
        out.choice = ColourChoice::Chosen;
        // Renumbered in order of first appearance; unused centres left out.
        std::array<std::uint8_t, palette_entries> renumber;
        renumber.fill(PgxImage::no_colour);
        std::vector<Rgb> shown;
        // Values 9, 9, 4 become 0, 0, 1, and shown collects centres 9 and 4 in that order.
        for (std::uint8_t& v : out.values) {
            if (renumber[v] == PgxImage::no_colour) {
                renumber[v] = static_cast<std::uint8_t>(shown.size());
                shown.push_back(target.shown[v]);
            }
            v = renumber[v];
        }
        // The pixels now hold the new numbers, so the target must follow before total_error looks
        // colours up by them.
        target.shown = shown;
        colours = shown;
    }
    // At most 16 colours arrive here from either branch, so the copy fits; the remaining slots
    // stay black.
    std::array<Rgb, palette_entries> slots{};
    std::copy(colours.begin(), colours.end(), slots.begin());
    out.palette = slots;
    out.squared_error = total_error(picture, out.values, target);
    return out;
}

}  // namespace zozo::logo
