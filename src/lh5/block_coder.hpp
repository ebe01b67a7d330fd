#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "lh5/bit_writer.hpp"
#include "lh5/compress.hpp"
#include "lh5/format.hpp"
#include "lh5/huffman.hpp"

namespace zozo::lh5::detail {

constexpr std::size_t min_block_buffer_size = 4096;

// Collects literals and matches in a block buffer with their frequencies and
// writes them as -lh5- blocks, each with its own Huffman codes.
class BlockCoder {
public:
    // Obtains the block buffer, shrinking the size by a tenth while the
    // allocation fails; throws CompressorError("Out of memory.") below 4,096.
    explicit BlockCoder(std::size_t buffer_size = default_block_buffer_size);

    std::size_t buffer_size() const { return buffer_size_; }

    void start(BitWriter& writer);

    // A literal (c < 256, d = 0) or a match (c = length + 253, d = distance - 1).
    void emit_code(unsigned c, unsigned d) {
        flag_mask_ >>= 1;
        if (flag_mask_ == 0) {
            flag_mask_ = 0x80;
            if (block_fill_ >= buffer_size_ - 24) {
                flush_block();
                block_fill_ = 0;
            }
            flag_index_ = block_fill_;
            buffer_[block_fill_++] = 0;
        }
        buffer_[block_fill_++] = static_cast<std::uint8_t>(c);
        ++symbol_freq_[c];
        if (c >= 256) {
            buffer_[flag_index_] = static_cast<std::uint8_t>(buffer_[flag_index_] | flag_mask_);
            buffer_[block_fill_] = static_cast<std::uint8_t>(d >> 8);
            buffer_[block_fill_ + 1] = static_cast<std::uint8_t>(d);
            block_fill_ += 2;
            ++dist_freq_[std::bit_width(d)];
        }
    }

    // Writes the last block and completes the last byte.
    void finish();

private:
    void flush_block();
    void count_clen_freq(int n);
    void write_small_lengths(int m, unsigned width, int zero_count_at);
    void write_symbol_lengths(int n);
    int symbol_count() const;

    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t buffer_size_ = 0;
    std::size_t block_fill_ = 0;
    std::size_t flag_index_ = 0;
    unsigned flag_mask_ = 0;
    BitWriter* out_ = nullptr;
    CodeBuilder builder_;

    std::uint16_t symbol_freq_[2 * num_symbols - 1] = {};
    std::uint8_t symbol_len_[num_symbols] = {};
    std::uint16_t symbol_code_[num_symbols] = {};
    std::uint16_t dist_freq_[2 * num_dist_classes - 1] = {};
    std::uint16_t clen_freq_[2 * num_clen_symbols - 1] = {};
    std::uint8_t small_len_[num_clen_symbols] = {};
    std::uint16_t small_code_[num_clen_symbols] = {};
};

}  // namespace zozo::lh5::detail
