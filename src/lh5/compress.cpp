/*
 * Creates the encoder on first use and keeps it for later calls, and implements the in-memory
 * source and sink.
 */
#include "lh5/compress.hpp"

#include <algorithm>
#include <cstring>

#include "lh5/encoder.hpp"

namespace zozo::lh5 {

Compressor::Compressor(std::size_t block_buffer_size) : wanted_block_buffer_(block_buffer_size) {}

// Defined here because unique_ptr needs the complete encoder type, which the header only declares.
Compressor::~Compressor() = default;

void Compressor::compress(ByteSource& source, ByteSink& sink) {
    if (!encoder_) encoder_ = detail::Encoder::create(wanted_block_buffer_);
    encoder_->compress(source, sink);
}

std::size_t Compressor::block_buffer_size() const { return encoder_ ? encoder_->block_buffer_size() : 0; }

std::size_t MemorySource::read(std::uint8_t* dest, std::size_t n) {
    // The inner min keeps the unsigned subtraction from wrapping should the vector have shrunk
    // below pos_.
    const std::size_t count = std::min(n, data_.size() - std::min(pos_, data_.size()));
    if (count > 0) std::memcpy(dest, data_.data() + pos_, count);
    pos_ += count;
    return count;
}

bool VectorSink::write(const std::uint8_t* src, std::size_t n) {
    bytes.insert(bytes.end(), src, src + n);
    return true;
}

}  // namespace zozo::lh5
