#include "logo/png_reader.hpp"

#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace zozo::logo {

namespace {

using Kind = PictureError::Kind;
using Part = PictureError::Part;

// lodepng's error numbers that are told apart.
constexpr unsigned png_too_short = 27;  // shorter than signature and IHDR
constexpr unsigned png_zero_size = 93;
constexpr unsigned png_out_of_memory = 83;

using Damage = PictureError::Damage;

// What a lodepng error number says is wrong.
Damage damage_of(unsigned error) {
    if (error == 57 || error == 58) return Damage::Checksum;
    if ((error >= 10 && error <= 26) || (error >= 49 && error <= 55) || error == 36 || error == 64 ||
        error == 91 || error == 109)
        return Damage::PixelData;
    if ((error >= 31 && error <= 34) || error == 37) return Damage::Header;
    if (error == 28 || error == 29 || error == 30 || error == 35 || (error >= 38 && error <= 42) || error == 63 ||
        error == 69 || error == 94 || error == 95 || error == 106)
        return Damage::Chunks;
    return Damage::Other;
}

// A lodepng state that frees what it holds.
struct State {
    LodePNGState s;
    State() {
        lodepng_state_init(&s);
        s.decoder.color_convert = 0;  // the pixels as stored
    }
    ~State() { lodepng_state_cleanup(&s); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

struct Freer {
    void operator()(unsigned char* p) const { std::free(p); }
};

[[noreturn]] void fail_png(unsigned error, std::uint32_t width = 0, std::uint32_t height = 0) {
    if (error == png_out_of_memory) throw std::bad_alloc();
    if (error == png_too_short)
        throw PictureError(Kind::CutShort, PictureFormat::Png, width, height, 0, Part::Header);
    if (error == png_zero_size) throw PictureError(Kind::BadSize, PictureFormat::Png, width, height);
    throw PictureError(Kind::PngDamaged, PictureFormat::Png, width, height, error, Part::None, damage_of(error));
}

std::uint32_t get_u32be(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A file cut short: a chunk that reaches past the end, or no IEND chunk.
// Told here from the chunk lengths, before lodepng, whose error numbers do
// not always tell it from damage.
void check_complete(const std::uint8_t* bytes, std::size_t size, const PictureHeader& header) {
    constexpr std::uint32_t longest_chunk = 0x7FFFFFFF;
    std::size_t at = 8;
    while (size - at >= 12) {
        const std::uint32_t length = get_u32be(bytes + at);
        if (length > longest_chunk) return;  // damage, which lodepng reports
        if (size - at - 12 < length) break;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return;
        at += 12 + std::size_t{length};
    }
    throw PictureError(Kind::CutShort, PictureFormat::Png, header.width, header.height, 0, Part::PixelData);
}

PixelKind kind_of(LodePNGColorType type) {
    switch (type) {
    case LCT_GREY: return PixelKind::Grey;
    case LCT_RGB: return PixelKind::Rgb;
    case LCT_PALETTE: return PixelKind::Palette;
    case LCT_GREY_ALPHA: return PixelKind::GreyAlpha;
    default: return PixelKind::Rgba;
    }
}

PictureHeader inspect(State& state, const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    unsigned w = 0;
    unsigned h = 0;
    if (const unsigned error = lodepng_inspect(&w, &h, &state.s, bytes, size)) fail_png(error, w, h);
    check_picture_size(PictureFormat::Png, w, h, limits);
    PictureHeader header;
    header.width = w;
    header.height = h;
    header.source.format = PictureFormat::Png;
    header.source.kind = kind_of(state.s.info_png.color.colortype);
    header.source.bits = static_cast<std::uint8_t>(state.s.info_png.color.bitdepth);
    header.source.interlaced = state.s.info_png.interlace_method != 0;
    return header;
}

// Bytes of the filtered rows of a w x h picture at `bpp` bits per pixel.
std::uint64_t filtered_size(std::uint64_t w, std::uint64_t h, unsigned bpp) {
    return w == 0 || h == 0 ? 0 : h * (1 + (w * bpp + 7) / 8);
}

// What the IDAT data inflates to, plain or in the seven passes of Adam7.
std::uint64_t inflated_size(const PictureHeader& header, unsigned bpp) {
    const std::uint64_t w = header.width;
    const std::uint64_t h = header.height;
    if (!header.source.interlaced) return filtered_size(w, h, bpp);
    return filtered_size((w + 7) / 8, (h + 7) / 8, bpp) + filtered_size((w + 3) / 8, (h + 7) / 8, bpp) +
           filtered_size((w + 3) / 4, (h + 3) / 8, bpp) + filtered_size((w + 1) / 4, (h + 3) / 4, bpp) +
           filtered_size((w + 1) / 2, (h + 1) / 4, bpp) + filtered_size(w / 2, (h + 1) / 2, bpp) +
           filtered_size(w, h / 2, bpp);
}

// Sample `i` of a bit-packed buffer (no padding between rows), `depth` 1-16.
unsigned sample(const unsigned char* raw, std::size_t i, unsigned depth) {
    if (depth == 8) return raw[i];
    if (depth == 16) return unsigned{raw[2 * i]} << 8 | raw[2 * i + 1];
    const std::size_t bit = i * depth;
    return (raw[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// A sample scaled to 8 bits, rounded.
std::uint8_t to_8bit(unsigned v, unsigned depth) {
    if (depth == 8) return static_cast<std::uint8_t>(v);
    if (depth == 16) return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    return static_cast<std::uint8_t>(v * 255u / ((1u << depth) - 1));  // exact for 1, 2 and 4 bits
}

// Colour sample `c` under alpha `a`, both at `depth` bits, over black at 8 bits.
std::uint8_t over_black(unsigned c, unsigned a, unsigned depth) {
    const std::uint64_t top = (1ull << depth) - 1;
    const std::uint64_t den = top * top;
    return static_cast<std::uint8_t>((std::uint64_t{c} * a * 255 + den / 2) / den);
}

}  // namespace

PictureHeader read_png_header(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    State state;
    return inspect(state, bytes, size, limits);
}

Picture read_png(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    State state;
    const PictureHeader header = inspect(state, bytes, size, limits);
    const LodePNGColorMode& mode = state.s.info_png.color;
    const unsigned depth = mode.bitdepth;
    const unsigned channels = lodepng_get_channels(&mode);
    check_complete(bytes, size, header);
    // Inflating stops past the size the rows need, so that a small file
    // cannot make the decoder fill memory.
    state.s.decoder.zlibsettings.max_output_size = static_cast<std::size_t>(inflated_size(header, depth * channels));

    unsigned char* out = nullptr;
    unsigned w = 0;
    unsigned h = 0;
    const unsigned error = lodepng_decode(&out, &w, &h, &state.s, bytes, size);
    const std::unique_ptr<unsigned char, Freer> raw(out);
    if (error) fail_png(error, header.width, header.height);

    Picture picture;
    picture.source = header.source;
    picture.width = w;
    picture.height = h;
    const std::size_t pixels = picture.pixels();
    const unsigned char* p = raw.get();

    if (mode.colortype == LCT_PALETTE) {
        picture.indexed = true;
        picture.index_values = std::size_t{1} << depth;
        const std::size_t entries = std::min<std::size_t>(mode.palettesize, picture.index_values);
        for (std::size_t i = 0; i < entries; ++i) {
            const unsigned char* e = mode.palette + 4 * i;  // red, green, blue, alpha
            picture.palette.push_back({over_black(e[0], e[3], 8), over_black(e[1], e[3], 8), over_black(e[2], e[3], 8)});
        }
        picture.index.resize(pixels);
        for (std::size_t i = 0; i < pixels; ++i) picture.index[i] = static_cast<std::uint8_t>(sample(p, i, depth));
        return picture;
    }

    picture.rgb.resize(pixels * 3);
    std::uint8_t* rgb = picture.rgb.data();
    const bool grey = mode.colortype == LCT_GREY || mode.colortype == LCT_GREY_ALPHA;
    const bool alpha = mode.colortype == LCT_GREY_ALPHA || mode.colortype == LCT_RGBA;
    const unsigned top = (1u << depth) - 1;
    for (std::size_t i = 0; i < pixels; ++i) {
        unsigned c[3];
        if (grey) {
            c[0] = c[1] = c[2] = sample(p, i * channels, depth);
        } else {
            for (unsigned k = 0; k < 3; ++k) c[k] = sample(p, i * channels + k, depth);
        }
        unsigned a = top;
        if (alpha) {
            a = sample(p, i * channels + channels - 1, depth);
        } else if (mode.key_defined && c[0] == mode.key_r && (grey || (c[1] == mode.key_g && c[2] == mode.key_b))) {
            a = 0;
        }
        for (unsigned k = 0; k < 3; ++k)
            rgb[3 * i + k] = a == top ? to_8bit(c[k], depth) : over_black(c[k], a, depth);
    }
    return picture;
}

}  // namespace zozo::logo
