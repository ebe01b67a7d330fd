#include "lh5/compress.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lh5/encoder.hpp"

namespace zozo::lh5 {

void compress_payload(ByteSource& source, ByteSink& sink) {
    // Obtained on first use and kept until the process ends.
    static std::unique_ptr<detail::Encoder> encoder;
    if (!encoder) encoder = detail::Encoder::create();
    encoder->compress(source, sink);
}

std::size_t MemorySource::read(std::uint8_t* dest, std::size_t n) {
    const std::size_t count = std::min(n, data_.size() - std::min(pos_, data_.size()));
    if (count > 0) std::memcpy(dest, data_.data() + pos_, count);
    pos_ += count;
    return count;
}

}  // namespace zozo::lh5
