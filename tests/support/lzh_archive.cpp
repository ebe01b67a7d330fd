/*
 * Wraps an -lh5- stream in a one-member LZH archive, so that other decoders can be run on it. The
 * header is filled in field by field, with its checksum last because that covers the other fields.
 * The stored CRC is taken over the original bytes, not the stream, so it tests what a decoder
 * expands. A payload is first stripped of its length and final zero, then takes the same path.
 */
#include "support/lzh_archive.hpp"

#include <stdexcept>

#include "core/bytes.hpp"

namespace zozo::test {

std::uint16_t lzh_crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ data[i]);
        // Bits leave at the low end, and a set one folds in the polynomial.
        for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

std::vector<std::uint8_t> make_lzh_archive(const std::string& member_name, const std::vector<std::uint8_t>& original,
                                           const std::uint8_t* stream, std::size_t stream_size) {
    // The header size must fit one byte: 200 characters give 24 + 200 - 2 = 222.
    if (member_name.size() > 200) throw std::invalid_argument("member name too long");
    // Level-0 header: size and checksum of the bytes from offset 2 on, method,
    // packed and original sizes, DOS time stamp, attribute, level, name, CRC.
    std::vector<std::uint8_t> h(24 + member_name.size());
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    const char method[] = "-lh5-";
    for (int i = 0; i < 5; ++i) h[2 + i] = static_cast<std::uint8_t>(method[i]);
    put_u32le(&h[7], static_cast<std::uint32_t>(stream_size));
    put_u32le(&h[11], static_cast<std::uint32_t>(original.size()));
    put_u32le(&h[15], 0x5A210000u);  // 2025-01-01 00:00:00
    h[19] = 0x20;
    h[20] = 0;
    h[21] = static_cast<std::uint8_t>(member_name.size());
    for (std::size_t i = 0; i < member_name.size(); ++i) h[22 + i] = static_cast<std::uint8_t>(member_name[i]);
    put_u16le(&h[22 + member_name.size()], lzh_crc16(original.data(), original.size()));
    h[1] = byte_sum(&h[2], h.size() - 2);

    std::vector<std::uint8_t> archive = h;
    archive.insert(archive.end(), stream, stream + stream_size);
    // A zero where the next header's size byte would stand ends the archive.
    archive.push_back(0);
    return archive;
}

std::vector<std::uint8_t> make_lzh_archive_from_payload(const std::string& member_name,
                                                        const std::vector<std::uint8_t>& original,
                                                        const std::vector<std::uint8_t>& payload) {
    // With exactly 5 bytes the stream is empty and the subtraction below gives 0; fewer would wrap
    // around.
    if (payload.size() < 5) throw std::invalid_argument("payload shorter than 5 bytes");
    return make_lzh_archive(member_name, original, payload.data() + 4, payload.size() - 5);
}

}  // namespace zozo::test
