#pragma once

// The LH5 payload our encoder makes of some data, with a compressor of its own.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "lh5/compress.hpp"

namespace zozo::test {

inline std::vector<std::uint8_t> lh5_payload(const std::vector<std::uint8_t>& data) {
    MemorySource source(data, "data");
    VectorSink sink;
    lh5::Compressor().compress(source, sink);
    return std::move(sink.bytes);
}

// A payload of `length` (at least 1) zero bytes in the fewest bits: a
// literal, then matches of up to 256 bytes at distance 1, every block's
// codes tables of one symbol each, so that a code takes no bits at all. Each
// block of 65,535 codes stands for almost 16 MiB: 16 MiB in 25 bytes.
inline std::vector<std::uint8_t> zero_run_payload(std::uint32_t length) {
    std::vector<std::uint8_t> payload(4);
    for (int i = 0; i < 4; ++i) payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    std::uint64_t bits = 0;
    int count = 0;
    const auto put = [&](int n, std::uint32_t value) {
        for (int i = n - 1; i >= 0; --i) {
            bits = bits << 1 | ((value >> i) & 1);
            if (++count == 8) {
                payload.push_back(static_cast<std::uint8_t>(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    // Codes of one literal/length symbol; the code-length and distance
    // codes of one symbol too (distance class 0: distance 1).
    const auto block = [&](std::uint32_t codes, std::uint32_t symbol) {
        put(16, codes);
        put(5, 0), put(5, 0);
        put(9, 0), put(9, symbol);
        put(4, 0), put(4, 0);
    };
    block(1, 0);
    std::uint32_t left = length - 1;
    while (left >= 256) {
        const std::uint32_t codes = std::min<std::uint32_t>(65535, left / 256);
        block(codes, 256 + 253);
        left -= codes * 256;
    }
    if (left >= 3) block(1, left + 253);
    else if (left > 0) block(left, 0);
    if (count > 0) put(8 - count, 0);
    payload.push_back(0);
    return payload;
}

}  // namespace zozo::test
