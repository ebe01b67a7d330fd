#pragma once

// The LH5 payload our encoder makes of some data, with a compressor of its own.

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

}  // namespace zozo::test
