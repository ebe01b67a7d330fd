#pragma once

// What decoding a payload goes through, code by code, for tests that look at
// an encoder's choices: the decoder itself with a visitor that records them.

#include <cstdint>
#include <span>
#include <vector>

#include "lh5/decoder.hpp"
#include "lh5/decoder_impl.hpp"

namespace zozo::test {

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

struct Trace {
    std::vector<std::uint8_t> bytes;         // the decoded data
    std::vector<Token> tokens;               // every code in stream order
    std::vector<std::uint32_t> block_codes;  // the code count of each block
    std::uint64_t stream_bits = 0;           // bits of the stream read
};

// decode_payload, recording the codes and blocks as well. Same checks and
// errors (lh5::DecodeError).
inline Trace trace_payload(std::span<const std::uint8_t> payload,
                           std::uint32_t max_length = lh5::max_decoded_length) {
    struct Recorder {
        Trace& trace;
        void block(std::uint32_t count) { trace.block_codes.push_back(count); }
        void literal(std::uint8_t b) { trace.tokens.push_back(Token::lit(b)); }
        void match(unsigned len, unsigned dist) {
            trace.tokens.push_back(Token::match(static_cast<int>(len), static_cast<int>(dist)));
        }
    };
    Trace trace;
    trace.bytes.resize(lh5::detail::declared_length(payload, max_length));
    trace.stream_bits = lh5::detail::decode_blocks(lh5::detail::stream_of(payload), trace.bytes, Recorder{trace});
    return trace;
}

}  // namespace zozo::test
