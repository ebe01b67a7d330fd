#include "logo/bmp.hpp"

#include "core/bytes.hpp"
#include "logo/screen.hpp"

namespace zozo::logo {

std::vector<std::uint8_t> encode_bmp(const PgxImage& picture) {
    constexpr std::size_t file_header = 14;
    constexpr std::size_t info_header = 40;
    constexpr std::size_t pixel_offset = file_header + info_header + 4 * palette_entries;
    const std::size_t row_bytes = picture.width / 2u;  // a multiple of 4: the width is a multiple of 8
    const std::size_t pixel_bytes = row_bytes * picture.height;

    std::vector<std::uint8_t> bmp(pixel_offset + pixel_bytes, 0);
    std::uint8_t* p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    put_u32le(p + 2, static_cast<std::uint32_t>(bmp.size()));
    put_u32le(p + 10, static_cast<std::uint32_t>(pixel_offset));
    put_u32le(p + 14, info_header);
    put_u32le(p + 18, picture.width);
    put_u32le(p + 22, picture.height);
    put_u16le(p + 26, 1);  // planes
    put_u16le(p + 28, 4);  // bits per pixel
    put_u32le(p + 34, static_cast<std::uint32_t>(pixel_bytes));
    put_u32le(p + 38, 2835);  // 72 pixels per inch
    put_u32le(p + 42, 2835);
    put_u32le(p + 46, palette_entries);

    std::uint8_t* palette = p + file_header + info_header;
    for (std::size_t i = 0; i < palette_entries; ++i) {
        std::uint8_t* entry = palette + 4 * i;  // blue, green, red, 0
        if (picture.palette) {
            const std::uint8_t* pgx = picture.palette->data() + 2 + 4 * i;  // register, red, green, blue
            entry[0] = dac_to_8bit(pgx[3]);
            entry[1] = dac_to_8bit(pgx[2]);
            entry[2] = dac_to_8bit(pgx[1]);
        } else {
            entry[0] = reference_palette[i][0];
            entry[1] = reference_palette[i][1];
            entry[2] = reference_palette[i][2];
        }
    }

    // The first file row is the picture's bottom row; two pixels per byte,
    // the left one in the high nibble.
    for (unsigned y = 0; y < picture.height; ++y) {
        std::uint8_t* row = p + pixel_offset + (picture.height - 1 - y) * row_bytes;
        for (unsigned x = 0; x < picture.width; x += 2) {
            row[x / 2] = static_cast<std::uint8_t>(picture.value_at(x, y) << 4 | picture.value_at(x + 1, y));
        }
    }
    return bmp;
}

}  // namespace zozo::logo
