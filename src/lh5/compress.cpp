/*
 * Forwards compression to an encoder hidden from the public header.
 */
#include "lh5/compress.hpp"

#include "lh5/encoder.hpp"

namespace zozo::lh5 {

Compressor::Compressor(std::size_t block_buffer_size) : wanted_block_buffer_(block_buffer_size) {}

// Destroying encoder_ needs the complete type from encoder.hpp.
Compressor::~Compressor() = default;

void Compressor::compress(ByteSource& source, ByteSink& sink) {
    // If create throws, the next call tries again.
    if (!encoder_) encoder_ = detail::Encoder::create(wanted_block_buffer_);
    encoder_->compress(source, sink);
}

std::size_t Compressor::block_buffer_size() const { return encoder_ ? encoder_->block_buffer_size() : 0; }

}  // namespace zozo::lh5
