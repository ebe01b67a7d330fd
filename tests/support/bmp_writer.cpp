#include "support/bmp_writer.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/bytes.hpp"

namespace zozo::test {

std::vector<std::uint8_t> make_bmp(const BmpPlan& plan) {
    const std::uint32_t width = static_cast<std::uint32_t>(std::abs(plan.width));
    const std::uint32_t rows = static_cast<std::uint32_t>(std::abs(plan.height));
    const std::uint32_t row_bytes = (width * plan.bits_per_pixel + 31) / 32 * 4;
    const std::uint32_t palette_offset = 14 + plan.header_size;
    const std::uint32_t pixel_offset =
        plan.pixel_offset.value_or(palette_offset + static_cast<std::uint32_t>(plan.palette.size()) * 4);

    std::vector<std::uint8_t> out(palette_offset, 0);
    out[0] = 'B';
    out[1] = 'M';
    put_u32le(&out[10], pixel_offset);
    put_u32le(&out[14], plan.header_size);
    if (plan.header_size >= 40) {
        put_u32le(&out[18], static_cast<std::uint32_t>(plan.width));
        put_u32le(&out[22], static_cast<std::uint32_t>(plan.height));
        put_u16le(&out[26], plan.planes);
        put_u16le(&out[28], plan.bits_per_pixel);
        put_u32le(&out[30], plan.compression);
        put_u32le(&out[34], row_bytes * rows);
        put_u32le(&out[38], 2835);  // 72 dots per inch
        put_u32le(&out[42], 2835);
        put_u32le(&out[46], plan.colours_used);
    } else if (plan.header_size >= 12) {
        put_u16le(&out[18], static_cast<std::uint16_t>(plan.width));
        put_u16le(&out[20], static_cast<std::uint16_t>(plan.height));
        put_u16le(&out[22], plan.planes);
        put_u16le(&out[24], plan.bits_per_pixel);
    }
    for (const auto& entry : plan.palette) out.insert(out.end(), entry.begin(), entry.end());
    // The pixel data starts at its offset: an offset inside the palette cuts
    // the palette short, one past it leaves a gap of zeros. An offset inside
    // the headers leaves them whole (the file is refused anyway).
    out.resize(std::max(pixel_offset, palette_offset), 0);

    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t source_row = plan.height < 0 ? r : rows - 1 - r;
        std::vector<std::uint8_t> row(row_bytes, 0);
        if (plan.bits_per_pixel <= 8 && 8 % plan.bits_per_pixel == 0) {  // depths that divide a byte
            for (std::uint32_t c = 0; c < width; ++c) {
                const std::size_t index = std::size_t{source_row} * width + c;
                const unsigned value = index < plan.pixels.size() ? plan.pixels[index] : 0;
                const std::uint32_t bit = c * plan.bits_per_pixel;
                const unsigned shift = 8 - plan.bits_per_pixel - bit % 8;
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value & ((1u << plan.bits_per_pixel) - 1)) << shift);
            }
        } else if (plan.bits_per_pixel == 24 || plan.bits_per_pixel == 32) {
            const std::size_t step = plan.bits_per_pixel / 8;
            for (std::uint32_t c = 0; c < width; ++c) {
                const std::size_t index = (std::size_t{source_row} * width + c) * 3;
                if (index + 2 >= plan.rgb.size()) break;
                row[c * step] = plan.rgb[index + 2];
                row[c * step + 1] = plan.rgb[index + 1];
                row[c * step + 2] = plan.rgb[index];
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    put_u32le(&out[2], static_cast<std::uint32_t>(out.size()));
    return out;
}

std::vector<std::array<std::uint8_t, 4>> vga_palette() {
    return {
        {0x00, 0x00, 0x00, 0}, {0xA8, 0x00, 0x00, 0}, {0x00, 0xA8, 0x00, 0}, {0xA8, 0xA8, 0x00, 0},
        {0x00, 0x00, 0xA8, 0}, {0xA8, 0x00, 0xA8, 0}, {0x00, 0x53, 0xA8, 0}, {0xA8, 0xA8, 0xA8, 0},
        {0x80, 0x80, 0x80, 0}, {0xFC, 0x00, 0x00, 0}, {0x00, 0xFC, 0x00, 0}, {0xFC, 0xFC, 0x00, 0},
        {0x00, 0x00, 0xFC, 0}, {0xFC, 0x00, 0xFC, 0}, {0x00, 0xFC, 0xFC, 0}, {0xFC, 0xFC, 0xFC, 0},
    };
}

}  // namespace zozo::test
