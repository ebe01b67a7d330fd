#include "logo/png_writer.hpp"

#include <lodepng.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "logo/screen.hpp"

namespace zozo::logo {

namespace {

constexpr unsigned png_out_of_memory = 83;

struct Freer {
    void operator()(unsigned char* p) const { std::free(p); }
};

void check(unsigned error) {
    if (error == 0) return;
    if (error == png_out_of_memory) throw std::bad_alloc();
    // Any other error would be a fault of this function's settings.
    throw std::logic_error("PNG encoding failed");
}

}  // namespace

std::vector<std::uint8_t> encode_png(const PgxImage& picture) {
    LodePNGState state;
    lodepng_state_init(&state);
    const std::unique_ptr<LodePNGState, void (*)(LodePNGState*)> cleanup(&state, lodepng_state_cleanup);
    // Exactly this form: no colour type or palette of lodepng's choosing.
    state.encoder.auto_convert = 0;
    for (LodePNGColorMode* mode : {&state.info_png.color, &state.info_raw}) {
        mode->colortype = LCT_PALETTE;
        mode->bitdepth = 4;
        for (std::size_t i = 0; i < palette_entries; ++i) {
            unsigned char r, g, b;
            if (picture.palette) {
                const std::uint8_t* entry = picture.palette->data() + 2 + 4 * i;  // register, red, green, blue
                r = dac_to_8bit(entry[1]);
                g = dac_to_8bit(entry[2]);
                b = dac_to_8bit(entry[3]);
            } else {
                r = reference_palette[i][2];
                g = reference_palette[i][1];
                b = reference_palette[i][0];
            }
            check(lodepng_palette_add(mode, r, g, b, 255));
        }
    }

    // Two pixels per byte, the left one in the high nibble; rows follow one
    // another without padding (the width is even).
    const std::size_t row_bytes = picture.width / 2u;
    std::vector<unsigned char> raw(row_bytes * picture.height);
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; x += 2)
            raw[y * row_bytes + x / 2] = static_cast<unsigned char>(picture.value_at(x, y) << 4 | picture.value_at(x + 1, y));

    unsigned char* out = nullptr;
    std::size_t size = 0;
    const unsigned error = lodepng_encode(&out, &size, raw.data(), picture.width, picture.height, &state);
    const std::unique_ptr<unsigned char, Freer> png(out);
    check(error);
    return std::vector<std::uint8_t>(out, out + size);
}

}  // namespace zozo::logo
