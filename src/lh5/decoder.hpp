#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zozo::lh5 {

// A payload or stream that cannot be decoded: a malformed code table, a code
// that no table entry stands for, a distance or a match outside the output,
// or a stream that ends before the declared length is produced.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& what) : std::runtime_error(what) {}
};

// The largest uncompressed length decode_payload accepts by default.
constexpr std::uint32_t max_decoded_length = 16 * 1024 * 1024;

// Decodes a compressed payload: the 4-byte little-endian uncompressed length,
// the -lh5- bit stream, then the final byte (not read). Returns exactly the
// declared number of bytes; a declared length above max_length is refused
// before anything is allocated. Bits after the last code are not looked at.
// Throws DecodeError.
std::vector<std::uint8_t> decode_payload(std::span<const std::uint8_t> payload,
                                         std::uint32_t max_length = max_decoded_length);

// Decodes the -lh5- bit stream alone into exactly out.size() bytes.
// Throws DecodeError; `out` may then hold part of the data.
void decode_stream(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out);

}  // namespace zozo::lh5
