#pragma once

// The layout of the fuzz targets' inputs that carry more than one file or
// some option values in front of the data, shared by the targets and the
// seed generator.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zozo::fuzz {

// fuzz_usercode: a 16-byte prefix, the module file, then the ROM image.
//   0      execution type, through usercode_exec_types (index = byte % 8)
//   1, 2   load time, execution time (byte % 12: mostly valid, some not)
//   3      revision
//   4-7    entry point, LE
//   8-11   load address, LE
//   12-13  module file size, LE (cut to what the input holds)
//   14     bit 0: verbose
//   15     first byte of the module ID (the others are "F", "Z", "1")
struct UsercodeInput {
    static constexpr std::size_t prefix = 16;
    std::uint8_t exec_type = 1, load_time = 5, exec_time = 0, revision = 0;
    std::uint32_t entry_point = 0, load_address = 0;
    bool verbose = false;
    std::array<std::uint8_t, 4> id{{'F', 'F', 'Z', '1'}};
    std::vector<std::uint8_t> module, image;
};

inline constexpr std::array<std::uint8_t, 8> usercode_exec_types{{0, 1, 4, 0, 1, 4, 2, 7}};

inline bool decode_usercode_input(const std::uint8_t* data, std::size_t size, UsercodeInput& in) {
    if (size < UsercodeInput::prefix) return false;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
               static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
    };
    in.exec_type = usercode_exec_types[data[0] % 8];
    in.load_time = static_cast<std::uint8_t>(data[1] % 12);
    in.exec_time = static_cast<std::uint8_t>(data[2] % 12);
    in.revision = data[3];
    in.entry_point = u32(4);
    in.load_address = u32(8);
    const std::size_t rest = size - UsercodeInput::prefix;
    const std::size_t module_size = std::min<std::size_t>(static_cast<std::size_t>(data[12] | data[13] << 8), rest);
    in.verbose = (data[14] & 1) != 0;
    in.id[0] = data[15];
    const std::uint8_t* p = data + UsercodeInput::prefix;
    in.module.assign(p, p + module_size);
    in.image.assign(p + module_size, data + size);
    return true;
}

// The input that decodes to `in` (the execution type must be one of
// usercode_exec_types, the times below 12).
inline std::vector<std::uint8_t> encode_usercode_input(const UsercodeInput& in) {
    std::vector<std::uint8_t> out(UsercodeInput::prefix, 0);
    for (std::size_t i = 0; i < usercode_exec_types.size(); ++i) {
        if (usercode_exec_types[i] == in.exec_type) {
            out[0] = static_cast<std::uint8_t>(i);
            break;
        }
    }
    out[1] = in.load_time;
    out[2] = in.exec_time;
    out[3] = in.revision;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(in.entry_point >> (8 * i));
        out[8 + i] = static_cast<std::uint8_t>(in.load_address >> (8 * i));
    }
    out[12] = static_cast<std::uint8_t>(in.module.size());
    out[13] = static_cast<std::uint8_t>(in.module.size() >> 8);
    out[14] = in.verbose ? 1 : 0;
    out[15] = in.id[0];
    out.insert(out.end(), in.module.begin(), in.module.end());
    out.insert(out.end(), in.image.begin(), in.image.end());
    return out;
}

// fuzz_bmp: an 8-byte prefix, then the BMP file.
//   0      bit 0: custom palette; bit 1: run the preview
//   1, 2   not used
//   3      terminal rows for the preview's presenter (byte % 64 + 1)
//   4-5    x, LE (below 640: left column, else centred)
//   6-7    y, LE (below 480: top row, else centred)
struct BmpInput {
    static constexpr std::size_t prefix = 8;
    bool custom_palette = false, preview = false;
    unsigned rows = 24;
    std::uint16_t x = 0xFFFF, y = 0xFFFF;
};

inline bool decode_bmp_input(const std::uint8_t* data, std::size_t size, BmpInput& in) {
    if (size < BmpInput::prefix) return false;
    in.custom_palette = (data[0] & 1) != 0;
    in.preview = (data[0] & 2) != 0;
    in.rows = data[3] % 64u + 1;
    in.x = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    in.y = static_cast<std::uint16_t>(data[6] | data[7] << 8);
    return true;
}

inline std::vector<std::uint8_t> encode_bmp_input(const BmpInput& in, const std::vector<std::uint8_t>& bmp) {
    std::vector<std::uint8_t> out(BmpInput::prefix, 0);
    out[0] = static_cast<std::uint8_t>((in.custom_palette ? 1 : 0) | (in.preview ? 2 : 0));
    out[3] = static_cast<std::uint8_t>((in.rows + 63) % 64);
    out[4] = static_cast<std::uint8_t>(in.x);
    out[5] = static_cast<std::uint8_t>(in.x >> 8);
    out[6] = static_cast<std::uint8_t>(in.y);
    out[7] = static_cast<std::uint8_t>(in.y >> 8);
    out.insert(out.end(), bmp.begin(), bmp.end());
    return out;
}

// fuzz_picture: an 8-byte prefix, then the picture file (PNG, BMP or any).
//   0      bit 0: custom palette; bit 1: dither; bit 2: fit
//   1-3    not used
//   4-5    x, LE (below 640: left column, else centred)
//   6-7    y, LE (below 480: top row, else centred)
struct PictureInput {
    static constexpr std::size_t prefix = 8;
    bool custom_palette = false, dither = false, fit = false;
    std::uint16_t x = 0xFFFF, y = 0xFFFF;
};

inline bool decode_picture_input(const std::uint8_t* data, std::size_t size, PictureInput& in) {
    if (size < PictureInput::prefix) return false;
    in.custom_palette = (data[0] & 1) != 0;
    in.dither = (data[0] & 2) != 0;
    in.fit = (data[0] & 4) != 0;
    in.x = static_cast<std::uint16_t>(data[4] | data[5] << 8);
    in.y = static_cast<std::uint16_t>(data[6] | data[7] << 8);
    return true;
}

inline std::vector<std::uint8_t> encode_picture_input(const PictureInput& in, const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> out(PictureInput::prefix, 0);
    out[0] = static_cast<std::uint8_t>((in.custom_palette ? 1 : 0) | (in.dither ? 2 : 0) | (in.fit ? 4 : 0));
    out[4] = static_cast<std::uint8_t>(in.x);
    out[5] = static_cast<std::uint8_t>(in.x >> 8);
    out[6] = static_cast<std::uint8_t>(in.y);
    out[7] = static_cast<std::uint8_t>(in.y >> 8);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// fuzz_lh5: one byte that chooses how the source delivers its bytes (0: all
// that is asked for; otherwise in pieces of at most 1 + byte * 37 bytes,
// compared with the first), then the data.

}  // namespace zozo::fuzz
