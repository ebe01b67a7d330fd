/*
 * Encodes descriptors and area headers into bytes and lays out whole usercode areas and option
 * ROMs from them. In an area the module data grows upwards behind the 16-byte header while the
 * 32-byte descriptors grow downwards from the end, so the two meet in the middle. The checksum
 * bytes are computed last, over the finished structure.
 */
#include "support/usercode_image.hpp"

#include <stdexcept>

#include "core/bytes.hpp"

namespace zozo::test {

std::array<std::uint8_t, 32> encode_descriptor(const RawDescriptor& d) {
    std::array<std::uint8_t, 32> b{};
    b[0] = d.srev;
    b[2] = d.res2;
    b[3] = d.res3;
    for (int i = 0; i < 4; ++i) b[4 + i] = d.id[i];
    put_u32le(&b[8], d.offset);
    put_u32le(&b[12], d.size);
    b[16] = d.mrev;
    b[17] = d.ld;
    b[18] = d.ex;
    b[19] = d.et;
    put_u32le(&b[20], d.load_address);
    put_u32le(&b[24], d.entry);
    put_u32le(&b[28], d.res1c);
    // Byte 1 is still zero while the sum is taken, so this must stay the last assignment. A sum of
    // 0xF0 gives 0x10, and a checksum_delta of 1 makes that 0x11, a deliberately wrong checksum.
    b[1] = static_cast<std::uint8_t>(0 - byte_sum(b.data(), b.size()) + d.checksum_delta);
    return b;
}

std::array<std::uint8_t, 16> encode_area_header(const RawAreaHeader& h) {
    std::array<std::uint8_t, 16> b{};
    b[0] = h.rev;
    b[2] = h.res2;
    b[3] = h.res3;
    for (int i = 0; i < 4; ++i) {
        b[4 + i] = h.hdr_id[i];
        b[8 + i] = h.inv_id[i];
    }
    put_u32le(&b[12], h.space);
    b[1] = static_cast<std::uint8_t>(0 - byte_sum(b.data(), b.size()) + h.checksum_delta);
    return b;
}

void put_bytes(std::vector<std::uint8_t>& image, std::uint32_t pos, const std::uint8_t* bytes,
               std::size_t count) {
    // An image that is too short is extended with 0xFF, so an area can be placed into an empty
    // vector; bytes already there are kept unless overwritten.
    if (image.size() < pos + count) image.resize(pos + count, 0xFF);
    for (std::size_t i = 0; i < count; ++i) image[pos + i] = bytes[i];
}

void put_descriptor(std::vector<std::uint8_t>& image, std::uint32_t pos, const RawDescriptor& d) {
    const auto b = encode_descriptor(d);
    put_bytes(image, pos, b.data(), b.size());
}

void put_area_header(std::vector<std::uint8_t>& image, std::uint32_t pos, const RawAreaHeader& h) {
    const auto b = encode_area_header(h);
    put_bytes(image, pos, b.data(), b.size());
}

void put_usercode_area(std::vector<std::uint8_t>& image, std::uint32_t area_start, std::uint32_t space,
                       const std::vector<UsercodeModulePlan>& modules) {
    std::uint64_t data = 16;
    for (const auto& m : modules) data += m.data.size();
    // One descriptor more than there are modules is counted, for the closing one. Two modules of
    // 100 bytes need 16 + 200 + 96 = 312 bytes.
    if (data + 32 * (modules.size() + 1) > space)
        throw std::invalid_argument("put_usercode_area: modules do not fit the area");

    RawAreaHeader header;
    header.space = space;
    put_area_header(image, area_start, header);

    std::uint32_t offset = 16;
    // The first descriptor takes the last 32 bytes of the area. With area_start 0 and a space of
    // 0x1000 it lies at 0xFE0 and the next at 0xFC0.
    std::uint32_t entry_pos = area_start + space - 32;
    for (const auto& m : modules) {
        put_bytes(image, area_start + offset, m.data.data(), m.data.size());
        RawDescriptor d;
        d.id = m.id;
        // Counted from the start of the area, not of the image, so it does not depend on
        // area_start.
        d.offset = offset;
        d.size = static_cast<std::uint32_t>(m.data.size());
        d.mrev = m.revision;
        d.ld = m.load_time;
        d.ex = m.exec_time;
        d.et = m.exec_type;
        d.load_address = m.load_address;
        d.entry = m.entry_point;
        put_descriptor(image, entry_pos, d);
        offset += d.size;
        entry_pos -= 32;
    }
    // A default descriptor follows the last module's, directly below it; with no modules it sits
    // at the very end of the area.
    put_descriptor(image, entry_pos, RawDescriptor{});
}

std::vector<std::uint8_t> make_option_rom(std::uint8_t blocks, std::uint8_t fill) {
    std::vector<std::uint8_t> rom(static_cast<std::size_t>(blocks) * 512, fill);
    // Only `blocks` of 0 gets here with too few bytes, as one block is already 512.
    if (rom.size() < 4) throw std::invalid_argument("make_option_rom: too small");
    rom[0] = 0x55;
    rom[1] = 0xAA;
    rom[2] = blocks;
    // The last byte is cleared first so that its fill value does not enter the sum it is about to
    // balance.
    rom.back() = 0;
    rom.back() = static_cast<std::uint8_t>(0 - byte_sum(rom.data(), rom.size()));
    return rom;
}

}  // namespace zozo::test
