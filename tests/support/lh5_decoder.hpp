#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zozo::test {

// One code of an -lh5- stream: a literal byte or a match (length 3-256,
// distance 1-8,192).
struct Lh5Token {
    bool is_match = false;
    std::uint8_t literal = 0;
    int length = 0;
    int distance = 0;

    static Lh5Token lit(std::uint8_t b) { return {false, b, 0, 0}; }
    static Lh5Token match(int len, int dist) { return {true, 0, len, dist}; }
    bool operator==(const Lh5Token&) const = default;
};

std::string to_string(const Lh5Token& t);       // "L a" / "L 0x00" / "M 6/3"
std::string to_string(const std::vector<Lh5Token>& tokens);

struct Lh5Decoded {
    std::vector<Lh5Token> tokens;
    std::vector<std::uint8_t> bytes;
    std::vector<unsigned> block_codes;  // code count of each block
    std::size_t stream_bytes_used = 0;  // bytes of the stream read, the last one partly
};

// Decodes an -lh5- bit stream until `length` bytes are produced. Throws
// std::runtime_error on a malformed stream (bad code lengths, an undecodable
// code, a distance before the start, a match past the length, or the end of
// the stream).
Lh5Decoded decode_lh5(const std::uint8_t* stream, std::size_t size, std::size_t length);

// Decodes a compressed payload: 4-byte length, stream, final 0x00 (checked).
Lh5Decoded decode_payload(const std::vector<std::uint8_t>& payload);

}  // namespace zozo::test
