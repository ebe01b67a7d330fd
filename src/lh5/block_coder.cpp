/*
 * Turns the codes buffered by emit_code into -lh5- blocks. flush_block builds Huffman codes from
 * the collected frequencies, writes the code count and the code lengths, then replays the buffer
 * through those codes. The code-length code and the distance class code share small_len_ and
 * small_code_, so the first must be fully used before the second is built. start() has to come
 * before any code is emitted, and finish() after the last one.
 */
#include "lh5/block_coder.hpp"

#include <new>

#include "lh5/compress.hpp"

namespace zozo::lh5::detail {

BlockCoder::BlockCoder(std::size_t buffer_size) : buffer_size_(buffer_size) {
    for (;;) {
        if (buffer_size_ < min_block_buffer_size) throw CompressorOutOfMemory();
        buffer_.reset(new (std::nothrow) std::uint8_t[buffer_size_]);
        if (buffer_) break;
        // Dividing first keeps whole numbers: 16384 becomes 1638 * 9 = 14742.
        buffer_size_ = buffer_size_ / 10 * 9;
    }
}

void BlockCoder::start(BitWriter& writer) {
    out_ = &writer;
    buffer_[0] = 0;
    for (int i = 0; i < num_symbols; ++i) symbol_freq_[i] = 0;
    for (int i = 0; i < num_dist_classes; ++i) dist_freq_[i] = 0;
    // A zero mask makes the first emit_code open a new flag byte.
    flag_mask_ = 0;
    block_fill_ = 0;
    flag_index_ = 0;
}

void BlockCoder::finish() {
    flush_block();
    out_->finish_stream();
}

// Number of literal/length lengths up to the last one that is not 0.
int BlockCoder::symbol_count() const {
    int n = num_symbols;
    while (n > 0 && symbol_len_[n - 1] == 0) --n;
    return n;
}

// Leaves block_fill_ alone: emit_code resets it after a flush, and start() does so for a new
// stream.
void BlockCoder::flush_block() {
    BitWriter& out = *out_;
    const int root = builder_.build_code(num_symbols, symbol_freq_, symbol_len_, symbol_code_);
    // The root's frequency is the sum over the symbols, which is the number of codes in the block;
    // the decoder counts down from it.
    out.put_bits(16, symbol_freq_[root]);
    // A root below num_symbols is itself a symbol, the only one in the block, and no tree exists.
    if (root >= num_symbols) {
        const int n = symbol_count();
        count_clen_freq(n);
        const int clen_root = builder_.build_code(num_clen_symbols, clen_freq_, small_len_, small_code_);
        if (clen_root >= num_clen_symbols) {
            write_small_lengths(num_clen_symbols, 5, 3);
        } else {
            // A count of 0 announces the single form, in which the one symbol follows in the same
            // width.
            out.put_bits(5, 0);
            out.put_bits(5, static_cast<std::uint32_t>(clen_root));
        }
        write_symbol_lengths(n);
    } else {
        // One symbol makes up the whole block: an empty code-length code, then a count of 0 and
        // the symbol. The decoder then takes each occurrence from no bits at all.
        out.put_bits(5, 0);
        out.put_bits(5, 0);
        out.put_bits(9, 0);
        out.put_bits(9, static_cast<std::uint32_t>(root));
    }
    // Overwrites the code-length code, so this must stay after write_symbol_lengths.
    const int dist_root = builder_.build_code(num_dist_classes, dist_freq_, small_len_, small_code_);
    if (dist_root >= num_dist_classes) {
        write_small_lengths(num_dist_classes, 4, -1);
    } else {
        out.put_bits(4, 0);
        out.put_bits(4, static_cast<std::uint32_t>(dist_root));
    }

    // The codes: a symbol code, and for a match the distance class code
    // followed by the distance bits below the leading one.
    const std::uint8_t* p = buffer_.get();
    const std::uint8_t* const end = p + block_fill_;
    const std::uint8_t* const sym_len = symbol_len_;
    const std::uint16_t* const sym_code = symbol_code_;
    const std::uint8_t* const dist_len = small_len_;
    const std::uint16_t* const dist_code = small_code_;
    while (p < end) {
        unsigned flags = *p++;
        // The last flag byte may cover fewer than eight codes, hence the second condition.
        for (int i = 0; i < 8 && p < end; ++i, flags <<= 1) {
            if (flags & 0x80) {
                // The buffer holds only the low byte of a match code; the flag bit stands for the
                // missing 256.
                const unsigned c = 256u + p[0];
                const unsigned d = (static_cast<unsigned>(p[1]) << 8) | p[2];
                p += 3;
                // The class is the bit width of d. For distance 6, d = 5 gives k = 3: the code of
                // class 3, then the two bits 01, which the decoder turns back into 1 + 4 + 1.
                const int k = std::bit_width(d);
                out.put_bits(sym_len[c], sym_code[c]);
                if (k > 1) {
                    out.put_bits(static_cast<unsigned>(dist_len[k] + k - 1),
                                 (static_cast<std::uint32_t>(dist_code[k]) << (k - 1)) |
                                     (d & ((1u << (k - 1)) - 1)));
                } else {
                    // Classes 0 and 1 are d itself, so no further bits follow.
                    out.put_bits(dist_len[k], dist_code[k]);
                }
            } else {
                const unsigned c = *p++;
                out.put_bits(sym_len[c], sym_code[c]);
            }
        }
    }

    for (int i = 0; i < num_symbols; ++i) symbol_freq_[i] = 0;
    for (int i = 0; i < num_dist_classes; ++i) dist_freq_[i] = 0;
}

// Frequencies of the code-length symbols that write_symbol_lengths will send.
void BlockCoder::count_clen_freq(int n) {
    // Must fold runs exactly as write_symbol_lengths does, or a symbol could be sent that has no
    // code.
    for (int i = 0; i < num_clen_symbols; ++i) clen_freq_[i] = 0;
    int i = 0;
    while (i < n) {
        const int len = symbol_len_[i++];
        if (len != 0) {
            // Symbols 0 to 2 stand for zero runs, so real lengths are shifted up by 2.
            ++clen_freq_[len + 2];
            continue;
        }
        int run = 1;
        while (i < n && symbol_len_[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            clen_freq_[0] = static_cast<std::uint16_t>(clen_freq_[0] + run);
        } else if (run <= 18) {
            ++clen_freq_[1];
        } else if (run == 19) {
            // 19 fits neither form: the 4-bit count ends at 18 and the 9-bit count starts at 20.
            // It is sent as a single zero and a run of 18.
            ++clen_freq_[0];
            ++clen_freq_[1];
        } else {
            ++clen_freq_[2];
        }
    }
}

// Code lengths of a small code (code-length or distance class code): up to 6
// in 3 bits, 7 to 16 as that many minus 4 one bits and a zero bit. After
// position zero_count_at a 2-bit count of following zero lengths (up to
// position 6) replaces them.
void BlockCoder::write_small_lengths(int m, unsigned width, int zero_count_at) {
    BitWriter& out = *out_;
    int n = m;
    while (n > 0 && small_len_[n - 1] == 0) --n;
    out.put_bits(width, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
        const unsigned len = small_len_[i++];
        if (len <= 6) {
            out.put_bits(3, len);
        } else {
            // Length 7 gives 4 bits of value 14, 1110; length 9 gives 6 bits of value 62, 111110.
            out.put_bits(len - 3, (1u << (len - 3)) - 2);
        }
        // i is at least 1 here, so passing -1 turns the zero count off.
        if (i == zero_count_at) {
            unsigned zeros = 0;
            // With the count placed after the third length, at most three zeros are taken, which
            // fits 2 bits.
            while (i < 6 && small_len_[i] == 0) {
                ++i;
                ++zeros;
            }
            out.put_bits(2, zeros);
        }
    }
}

// Literal/length code lengths in the code-length code, runs of zeros folded.
void BlockCoder::write_symbol_lengths(int n) {
    BitWriter& out = *out_;
    const auto put_symbol = [&](int s) { out.put_bits(small_len_[s], small_code_[s]); };
    // The decoder needs n to know where the lengths stop; those beyond it stay 0.
    out.put_bits(9, static_cast<std::uint32_t>(n));
    int i = 0;
    while (i < n) {
        const int len = symbol_len_[i++];
        if (len != 0) {
            put_symbol(len + 2);
            continue;
        }
        int run = 1;
        while (i < n && symbol_len_[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int r = 0; r < run; ++r) put_symbol(0);
        } else if (run <= 18) {
            put_symbol(1);
            // Runs of 3 to 18 become 0 to 15.
            out.put_bits(4, static_cast<std::uint32_t>(run - 3));
        } else if (run == 19) {
            put_symbol(0);
            put_symbol(1);
            out.put_bits(4, 15);
        } else {
            put_symbol(2);
            out.put_bits(9, static_cast<std::uint32_t>(run - 20));
        }
    }
}

}  // namespace zozo::lh5::detail
