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

// One code of the stream: a literal byte (length 0) or a match of 3 to 256
// bytes at distance 1 to 8,192.
struct Token {
    std::uint16_t length = 0;
    std::uint16_t distance = 0;
    std::uint8_t literal = 0;

    static Token lit(std::uint8_t b) { return {0, 0, b}; }
    static Token match(int len, int dist) {
        return {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist), 0};
    }
    bool is_match() const { return length != 0; }
    bool operator==(const Token&) const = default;
};

// What decoding a payload went through, for inspecting an encoder's choices.
struct Trace {
    std::vector<std::uint8_t> bytes;         // the decoded data
    std::vector<Token> tokens;               // every code in stream order
    std::vector<std::uint32_t> block_codes;  // the code count of each block
    std::uint64_t stream_bits = 0;           // bits of the stream read
};

// decode_payload, recording the codes and blocks as well. Same checks and errors.
Trace trace_payload(std::span<const std::uint8_t> payload, std::uint32_t max_length = max_decoded_length);

}  // namespace zozo::lh5
