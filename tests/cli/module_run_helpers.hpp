#pragma once

// Shared pieces of the runs of the built tool: the error line, an image with
// a VGA BIOS and a logo module, the payload of a module in an output image,
// and a striped logo picture.

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_writer.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {

inline std::string error_line(const std::string& message) { return "\nERROR: " + message + "\a\n"; }

constexpr std::uint32_t kImageSize = 0x40000;
constexpr std::uint32_t kVgaPos = 0x2000;
constexpr std::uint32_t kLogoPos = 0x14000;

// A 256 KiB image of pattern bytes with a chain of a VGA BIOS module at
// kVgaPos and a logo module at kLogoPos, control block at 0x3E000.
inline std::vector<std::uint8_t> module_image(std::uint32_t vga_footprint = 0x8000,
                                              std::uint32_t logo_footprint = 0xA000) {
    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = image.size() - 8; i < image.size(); ++i) image[i] = 0xFF;
    ModulePlan vga;
    vga.offset = kVgaPos;
    vga.id = 0x5201;
    vga.ver = {'2', '1'};
    vga.dest = 0x000C0000;
    vga.expanded = 0x9000;
    vga.compressed = 0x4000;
    vga.footprint = vga_footprint;
    ModulePlan logo;
    logo.offset = kLogoPos;
    logo.id = 0x4C00;
    logo.expanded = 0x25812;
    logo.compressed = 0x6F;
    logo.footprint = logo_footprint;
    put_module(image, vga, top_address(kImageSize, kLogoPos));
    put_module(image, logo, 0);
    put_control_block(image, 0x3E000, top_address(kImageSize, kVgaPos));
    return image;
}

// The payload behind the header at `pos`: Compress bytes.
inline std::vector<std::uint8_t> module_payload(const std::vector<std::uint8_t>& image, std::uint32_t pos) {
    const std::uint32_t size = u32_at(image, pos + 19);
    if (std::size_t{pos} + 27 + size > image.size()) return {};
    return {image.begin() + pos + 27, image.begin() + pos + 27 + size};
}

// A 640x480 BMP with the VGA palette: horizontal stripes 40 rows high, each
// of the next colour.
inline std::vector<std::uint8_t> striped_bmp() {
    BmpPlan bmp;
    bmp.width = 640;
    bmp.height = 480;
    bmp.palette = vga_palette();
    for (int i = 0; i < 640 * 480; ++i) bmp.pixels.push_back(static_cast<std::uint8_t>(i / 640 / 40 % 16));
    return make_bmp(bmp);
}

}  // namespace zozo::test
