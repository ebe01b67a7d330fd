#pragma once

// Builders for system BIOS ROM images with a control block and a module chain.
// Headers are encoded here field by field, independently of the code under test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zozo::test {

// The address of file offset `offset` for an image mapped at the top of the
// 4 GiB space (a 256 KiB image starts at 0xFFFC0000).
inline std::uint32_t top_address(std::uint32_t image_size, std::uint32_t offset) {
    return static_cast<std::uint32_t>(0u - image_size + offset);
}

// One module header with its payload. Unset fields are derived: `compressed`
// from the payload's size, `link` from the next module of the chain (its top
// address, 0 for the last one).
struct ModulePlan {
    std::uint32_t offset = 0;  // file offset of the header
    std::optional<std::uint32_t> link = std::nullopt;
    std::uint8_t b = 1;
    std::array<std::uint8_t, 2> ver{{'1', '0'}};
    std::uint16_t id = 0x4C00;  // high byte: the type
    std::uint8_t sz = 7;
    std::uint8_t method = 5;
    std::uint32_t dest = 0x00050000;
    std::uint32_t expanded = 0;
    std::optional<std::uint32_t> compressed = std::nullopt;
    std::uint32_t footprint = 0x100;
    std::vector<std::uint8_t> payload;  // written behind the header
};

struct RomPlan {
    std::uint32_t size = 0x40000;
    std::uint8_t fill = 0xFF;
    std::optional<std::uint32_t> control_block;  // file offset; none: no control block
    // ROM pointer stored in the control block; by default the top address of
    // the first module (0 without modules).
    std::optional<std::uint32_t> first_module;
    std::vector<ModulePlan> modules;
};

std::array<std::uint8_t, 27> encode_module_header(const ModulePlan& m, std::uint32_t link);

// Writes a control block (signature, `first_module` at offset 119, the other
// bytes zero) at `offset`.
void put_control_block(std::vector<std::uint8_t>& image, std::uint32_t offset, std::uint32_t first_module);

// Writes a module's header and payload at its offset, with the given link.
void put_module(std::vector<std::uint8_t>& image, const ModulePlan& m, std::uint32_t link);

std::vector<std::uint8_t> make_rom(const RomPlan& plan);

// What replacing the module whose header is at `pos` must give: `rom` with
// that header's C = 5, Expanded = `expanded` and Compress = the payload's
// size, the payload behind it and 0xFF up to the header's FootPr; every other
// byte unchanged.
std::vector<std::uint8_t> expected_replacement(const std::vector<std::uint8_t>& rom, std::uint32_t pos,
                                               std::uint32_t expanded, const std::vector<std::uint8_t>& payload);

// "" when the two images are equal, else where they first differ (or their sizes).
std::string first_difference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected);

// Reads a little-endian 32-bit field of an image.
std::uint32_t u32_at(const std::vector<std::uint8_t>& image, std::size_t pos);

}  // namespace zozo::test
