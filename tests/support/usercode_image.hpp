#pragma once

// Builders for usercode areas inside test ROM images.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zozo::test {

// One module to install with put_usercode_area.
struct UsercodeModulePlan {
    std::array<std::uint8_t, 4> id;
    std::vector<std::uint8_t> data;
    std::uint8_t revision = 0, load_time = 5, exec_time = 0, exec_type = 1;
    std::uint32_t load_address = 0x7C00, entry_point = 0;
};

// Writes a usercode area with its header at area_start (Space = space): modules packed from area_start+16,
// descriptors from area_start+space-32 downward, then the end descriptor ("EOF\0"), all checksums valid.
// The image grows when the area does not fit in it.
void put_usercode_area(std::vector<std::uint8_t>& image, std::uint32_t area_start, std::uint32_t space,
                       const std::vector<UsercodeModulePlan>& modules);

// Every field of a descriptor, for descriptors built by hand (chosen offsets,
// sizes, revisions, broken checksums).
struct RawDescriptor {
    std::uint8_t srev = 0;
    std::uint8_t res2 = 0, res3 = 0;
    std::array<std::uint8_t, 4> id{{'E', 'O', 'F', 0}};
    std::uint32_t offset = 0, size = 0;
    std::uint8_t mrev = 0, ld = 0, ex = 0, et = 0;
    std::uint32_t load_address = 0, entry = 0, res1c = 0;
    // Added to the checksum byte after it has been made valid; nonzero breaks it.
    std::uint8_t checksum_delta = 0;
};

// The 32 bytes of `d`, its checksum byte set so that they sum to `checksum_delta`.
std::array<std::uint8_t, 32> encode_descriptor(const RawDescriptor& d);

// Every field of an area header.
struct RawAreaHeader {
    std::uint8_t rev = 0;
    std::uint8_t res2 = 0, res3 = 0;
    std::array<std::uint8_t, 4> hdr_id{{'U', 'H', 'I', 'D'}};
    std::array<std::uint8_t, 4> inv_id{{0xAA, 0xB7, 0xB6, 0xBB}};
    std::uint32_t space = 0;
    std::uint8_t checksum_delta = 0;
};

std::array<std::uint8_t, 16> encode_area_header(const RawAreaHeader& h);

// Copies `bytes` into `image` at `pos`, growing the image when needed.
void put_bytes(std::vector<std::uint8_t>& image, std::uint32_t pos, const std::uint8_t* bytes,
               std::size_t count);
void put_descriptor(std::vector<std::uint8_t>& image, std::uint32_t pos, const RawDescriptor& d);
void put_area_header(std::vector<std::uint8_t>& image, std::uint32_t pos, const RawAreaHeader& h);

// An option ROM of `blocks` * 512 bytes: 0x55 0xAA, the length byte, `fill`
// bytes and a last byte that makes the 8-bit sum 0.
std::vector<std::uint8_t> make_option_rom(std::uint8_t blocks, std::uint8_t fill = 0x90);

}  // namespace zozo::test
