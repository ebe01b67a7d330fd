#pragma once

// Shared pieces of the LOGO, VGA and driver runs: the error line, the payload
// of a module in an output image, and the independent decoder as an oracle.

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lh5/decoder.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/tools.hpp"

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

// Has lhasa test and expand the payload as an archive member; "" when it
// expands to `original` with the right CRC, else what went wrong.
inline std::string lhasa_check(const TempDir& dir, const std::vector<std::uint8_t>& payload,
                               const std::vector<std::uint8_t>& original) {
    const std::string lhasa = find_tool("lhasa");
#ifdef _WIN32
    // No lhasa runs beside a Windows build: the payload is expanded by our
    // own decoder, which the Linux suite checks against lhasa and jlha.
    if (lhasa.empty()) {
        try {
            if (lh5::decode_payload(payload) != original) return "the payload expands to other bytes";
        } catch (const std::exception& e) {
            return std::string("the payload does not decode: ") + e.what();
        }
        return {};
    }
#endif
    if (lhasa.empty()) return "lhasa is not installed";
    write_file(dir / "check.lzh", make_lzh_archive_from_payload("DATA.BIN", original, payload));
    const ProcessResult tested = run_process(lhasa, {"t", "check.lzh"}, dir.path());
    if (tested.exit_code != 0 || tested.out.find("- Tested") == std::string::npos)
        return "lhasa t failed: " + tested.out + tested.err;
    const ProcessResult printed = run_process(lhasa, {"pq", "check.lzh"}, dir.path());
    std::filesystem::remove(dir / "check.lzh");
    if (printed.exit_code != 0) return "lhasa pq failed: " + printed.err;
    if (printed.out != std::string(original.begin(), original.end())) return "lhasa expands to other bytes";
    return {};
}

}  // namespace zozo::test
