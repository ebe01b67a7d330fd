#pragma once

#include <cstddef>
#include <cstdint>

#include "lh5/compress.hpp"

namespace zozo::lh5::detail {

// Packs codes most significant bit first into bytes and hands them to the sink
// in chunks. The bytes are those of a writer that assembles one byte at a time
// and completes the last byte with zero bits; only the batching differs.
class BitWriter {
public:
    static constexpr std::size_t chunk_size = 8192;

    void start(ByteSink& sink) {
        sink_ = &sink;
        acc_ = 0;
        bits_ = 0;
        fill_ = 0;
    }

    // Appends the n low bits of value (n from 0 to 32, value < 2^n).
    void put_bits(unsigned n, std::uint32_t value) {
        acc_ = (acc_ << n) | value;
        bits_ += n;
        if (bits_ >= 32) {
            bits_ -= 32;
            const auto word = static_cast<std::uint32_t>(acc_ >> bits_);
            std::uint8_t* p = buf_ + fill_;
            p[0] = static_cast<std::uint8_t>(word >> 24);
            p[1] = static_cast<std::uint8_t>(word >> 16);
            p[2] = static_cast<std::uint8_t>(word >> 8);
            p[3] = static_cast<std::uint8_t>(word);
            fill_ += 4;
            if (fill_ >= chunk_size) drain();
        }
    }

    // Writes the pending bits, the last byte completed with zero bits.
    void finish_stream() {
        while (bits_ >= 8) {
            bits_ -= 8;
            buf_[fill_++] = static_cast<std::uint8_t>(acc_ >> bits_);
        }
        if (bits_ > 0) buf_[fill_++] = static_cast<std::uint8_t>(acc_ << (8 - bits_));
        bits_ = 0;
        if (fill_ >= chunk_size) drain();
    }

    // Appends a whole byte; only between finish_stream() and drain().
    void put_byte(std::uint8_t byte) {
        buf_[fill_++] = byte;
        if (fill_ >= chunk_size) drain();
    }

    // Hands the buffered bytes to the sink (whose failure is its own).
    void drain() {
        if (fill_ > 0) sink_->write(buf_, fill_);
        fill_ = 0;
    }

private:
    ByteSink* sink_ = nullptr;
    std::uint64_t acc_ = 0;  // the last bits put; the low bits_ of them are pending
    unsigned bits_ = 0;      // pending bits, 0 to 31 between calls
    std::size_t fill_ = 0;
    std::uint8_t buf_[chunk_size + 16] = {};
};

}  // namespace zozo::lh5::detail
