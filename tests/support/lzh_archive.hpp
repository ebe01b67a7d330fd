#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zozo::test {

// CRC-16 of LZH archives (reflected polynomial 0xA001, initial value 0).
std::uint16_t lzh_crc16(const std::uint8_t* data, std::size_t size);

// A one-member LZH archive with a level-0 header: method "-lh5-", the given
// -lh5- stream as the member's data and the CRC-16 of the original bytes,
// followed by the archive's end byte.
std::vector<std::uint8_t> make_lzh_archive(const std::string& member_name, const std::vector<std::uint8_t>& original,
                                           const std::uint8_t* stream, std::size_t stream_size);

// The same, from a compressed payload (4-byte length, stream, 0x00).
std::vector<std::uint8_t> make_lzh_archive_from_payload(const std::string& member_name,
                                                        const std::vector<std::uint8_t>& original,
                                                        const std::vector<std::uint8_t>& payload);

}  // namespace zozo::test
