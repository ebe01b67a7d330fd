#pragma once

// Picture files made for the reader tests: BMPs of every header, depth and
// compression, with the pixel data given as stored, and PNGs of every colour
// type and depth written by lodepng.

#include <lodepng.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bytes.hpp"

namespace zozo::test {

struct RawBmp {
    std::uint32_t header_size = 40;  // 12: OS/2 (16-bit width and height, 3-byte palette entries)
    std::int32_t width = 8;
    std::int32_t height = 1;         // negative: top-down
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colours_used = 0;
    // Red, green, blue, alpha masks: inside headers of 52 bytes and more,
    // after a 40-byte one (as many as given).
    std::vector<std::uint32_t> masks;
    std::vector<std::array<std::uint8_t, 3>> palette;  // blue, green, red
    std::vector<std::uint8_t> pixel_data;               // as stored
};

inline std::vector<std::uint8_t> raw_bmp(const RawBmp& b) {
    std::vector<std::uint8_t> out(14 + b.header_size, 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32le(&out[14], b.header_size);
    if (b.header_size == 12) {
        put_u16le(&out[18], static_cast<std::uint16_t>(b.width));
        put_u16le(&out[20], static_cast<std::uint16_t>(b.height));
        put_u16le(&out[22], 1);
        put_u16le(&out[24], b.bits);
    } else {
        put_u32le(&out[18], static_cast<std::uint32_t>(b.width));
        put_u32le(&out[22], static_cast<std::uint32_t>(b.height));
        put_u16le(&out[26], 1);
        put_u16le(&out[28], b.bits);
        put_u32le(&out[30], b.compression);
        put_u32le(&out[34], static_cast<std::uint32_t>(b.pixel_data.size()));
        put_u32le(&out[46], b.colours_used);
        for (std::size_t i = 0; i < b.masks.size(); ++i) {
            if (b.header_size > 40) {
                put_u32le(&out[54 + 4 * i], b.masks[i]);
            } else {
                out.resize(out.size() + 4);
                put_u32le(&out[out.size() - 4], b.masks[i]);
            }
        }
    }
    for (const auto& e : b.palette) {
        out.insert(out.end(), e.begin(), e.end());
        if (b.header_size != 12) out.push_back(0);
    }
    put_u32le(&out[10], static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), b.pixel_data.begin(), b.pixel_data.end());
    put_u32le(&out[2], static_cast<std::uint32_t>(out.size()));
    return out;
}

// Uncompressed pixel data: `value(x, y)` (y = 0 the top row) packed at
// `bits` per pixel, little-endian above 8 bits, rows bottom-up (top-down
// when `top_down`), each padded to 4 bytes.
inline std::vector<std::uint8_t> bmp_rows(std::uint32_t width, std::uint32_t height, unsigned bits,
                                          const std::function<std::uint32_t(unsigned, unsigned)>& value,
                                          bool top_down = false) {
    const std::size_t row_size = (std::size_t{width} * bits + 31) / 32 * 4;
    std::vector<std::uint8_t> out(row_size * height, 0);
    for (unsigned r = 0; r < height; ++r) {
        const unsigned y = top_down ? r : height - 1 - r;
        std::uint8_t* row = out.data() + r * row_size;
        for (unsigned x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits < 8) {
                const std::size_t bit = std::size_t{x} * bits;
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | v << (8 - bits - bit % 8));
            } else {
                for (unsigned k = 0; k < bits / 8; ++k) row[x * (bits / 8) + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
        }
    }
    return out;
}

}  // namespace zozo::test

namespace zozo::test {

// A PNG of the given colour type (0 grey, 2 RGB, 3 palette, 4 grey + alpha,
// 6 RGBA) and bit depth, from samples in lodepng's raw layout (bit-packed
// rows without padding, 16-bit samples big-endian); `palette` as red,
// green, blue, alpha; a `key` (grey or red, green, blue at the bit depth)
// written as tRNS.
struct PngPlan {
    unsigned width = 1, height = 1;
    unsigned colour_type = 2, depth = 8;
    bool interlaced = false;
    std::vector<std::uint8_t> raw;
    std::vector<std::array<std::uint8_t, 4>> palette;
    std::vector<unsigned> key;
};

inline std::vector<std::uint8_t> png_file(const PngPlan& plan) {
    LodePNGState state;
    lodepng_state_init(&state);
    state.encoder.auto_convert = 0;
    state.info_png.interlace_method = plan.interlaced ? 1 : 0;
    for (LodePNGColorMode* mode : {&state.info_png.color, &state.info_raw}) {
        mode->colortype = static_cast<LodePNGColorType>(plan.colour_type);
        mode->bitdepth = plan.depth;
        for (const auto& e : plan.palette) lodepng_palette_add(mode, e[0], e[1], e[2], e[3]);
        if (!plan.key.empty()) {
            mode->key_defined = 1;
            mode->key_r = plan.key[0];
            mode->key_g = plan.key.size() > 1 ? plan.key[1] : plan.key[0];
            mode->key_b = plan.key.size() > 2 ? plan.key[2] : plan.key[0];
        }
    }
    unsigned char* out = nullptr;
    std::size_t size = 0;
    const unsigned error = lodepng_encode(&out, &size, plan.raw.data(), plan.width, plan.height, &state);
    lodepng_state_cleanup(&state);
    std::vector<std::uint8_t> png(out, out + (error ? 0 : size));
    std::free(out);
    if (error) throw std::runtime_error("lodepng could not write the test PNG: " + std::to_string(error));
    return png;
}

// A PNG chunk: length, type, data, CRC.
inline std::vector<std::uint8_t> png_chunk(const char* type, const std::vector<std::uint8_t>& data) {
    unsigned char* out = nullptr;
    std::size_t size = 0;
    if (lodepng_chunk_create(&out, &size, static_cast<unsigned>(data.size()), type, data.data()))
        throw std::runtime_error("lodepng could not make a chunk");
    std::vector<std::uint8_t> chunk(out, out + size);
    std::free(out);
    return chunk;
}

}  // namespace zozo::test
