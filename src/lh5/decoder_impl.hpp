#pragma once

// The decoder's definitions: compiled into the decoder (decoder.cpp) without
// a visitor, and by the tests with one that records every code.

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "core/bytes.hpp"
#include "lh5/decoder.hpp"
#include "lh5/format.hpp"

namespace zozo::lh5::detail {

// Reads the stream most significant bit first through a 64-bit buffer whose
// top `count_` bits are the next bits of the stream. Past the end of the
// stream it supplies zero bits and counts them; whether any of them was
// consumed is asked with overrun().
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    // At least 56 bits in the buffer afterwards.
    void refill() {
        if (end_ - p_ >= 8) {
            // Loads 8 bytes right behind the buffered bits; counts only the
            // whole bytes that fit, so that p_ stays at the first byte not
            // counted and the bits behind count_ are the stream's own.
            buf_ |= load_be64(p_) >> count_;
            p_ += (63 - count_) >> 3;
            count_ |= 56;
        } else {
            refill_tail();
        }
    }

    // The next n bits (1 to 32) without consuming them.
    std::uint32_t peek(int n) const { return static_cast<std::uint32_t>(buf_ >> (64 - n)); }
    void consume(int n) {
        buf_ <<= n;
        count_ -= n;
    }
    // n from 1 to 16; the buffer must hold them (refill first).
    std::uint32_t take(int n) {
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }
    std::uint32_t bit() { return take(1); }

    // Whether bits past the end of the stream have been consumed.
    bool overrun() const { return past_end_ * 8 > static_cast<std::size_t>(count_); }

    std::uint64_t consumed_bits(const std::uint8_t* start) const {
        return (static_cast<std::uint64_t>(p_ - start) + past_end_) * 8 - static_cast<std::uint64_t>(count_);
    }

private:
    // Compilers turn this into one load and a byte swap.
    static std::uint64_t load_be64(const std::uint8_t* p) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        return v;
    }

    void refill_tail() {
        while (count_ <= 56) {
            std::uint64_t b = 0;
            if (p_ < end_) {
                b = *p_++;
            } else {
                ++past_end_;
            }
            buf_ |= b << (56 - count_);
            count_ += 8;
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint64_t buf_ = 0;
    int count_ = 0;
    std::size_t past_end_ = 0;
};

// Reports a stream that ran out as such, whatever the bits past its end
// happened to look like.
[[noreturn]] inline void fail(const BitReader& in, const std::string& what) {
    if (in.overrun()) throw DecodeError("stream ends early");
    throw DecodeError(what);
}

inline void check_not_overrun(const BitReader& in) {
    if (in.overrun()) throw DecodeError("stream ends early");
}

// A canonical prefix code given by its code lengths, decoded through a
// primary table indexed by the next `Bits` bits. Codes longer than that are
// found by a canonical search over the longer lengths. A table of a single
// symbol decodes it from no bits at all. Codes that no symbol has (an
// incomplete table) are errors when met.
template <int Bits>
class DecodeTable {
public:
    void set_single(int symbol) {
        const auto entry = static_cast<std::uint16_t>(symbol << 5);
        std::fill(std::begin(primary_), std::end(primary_), entry);
    }

    // lengths[0..n-1], each 0 (no code) to 16. Throws on an over-subscribed set.
    void set_lengths(const std::uint8_t* lengths, int n, const BitReader& in, const char* name) {
        int count[max_code_length + 1] = {};
        for (int s = 0; s < n; ++s) ++count[lengths[s]];
        count[0] = 0;
        std::uint32_t kraft = 0;
        for (int l = 1; l <= max_code_length; ++l) kraft += static_cast<std::uint32_t>(count[l]) << (max_code_length - l);
        if (kraft > (1u << max_code_length)) fail(in, std::string(name) + " code over-subscribed");

        std::uint32_t next[max_code_length + 2];
        next[1] = 0;
        for (int l = 1; l <= max_code_length; ++l) next[l + 1] = (next[l] + static_cast<std::uint32_t>(count[l])) << 1;
        int base = 0;
        for (int l = Bits + 1; l <= max_code_length; ++l) {
            first_code_[l] = next[l];
            count_[l] = static_cast<std::uint32_t>(count[l]);
            base_[l] = base;
            base += count[l];
        }

        std::fill(std::begin(primary_), std::end(primary_), invalid_entry);
        int placed[max_code_length + 1] = {};
        for (int s = 0; s < n; ++s) {
            const int l = lengths[s];
            if (l == 0) continue;
            const std::uint32_t code = next[l]++;
            if (l <= Bits) {
                const auto entry = static_cast<std::uint16_t>((s << 5) | l);
                const std::uint32_t first = code << (Bits - l);
                std::fill_n(primary_ + first, std::size_t{1} << (Bits - l), entry);
            } else {
                primary_[code >> (l - Bits)] = long_entry;
                sorted_[base_[l] + placed[l]++] = static_cast<std::uint16_t>(s);
            }
        }
    }

    // The buffer must hold 16 bits (refill first).
    int decode(BitReader& in, const char* name) const {
        const std::uint16_t e = primary_[in.peek(Bits)];
        const int len = e & 31;
        if (len <= Bits) {
            in.consume(len);
            return e >> 5;
        }
        return decode_long(in, e, name);
    }

private:
    static constexpr std::uint16_t long_entry = 31;
    static constexpr std::uint16_t invalid_entry = 30;
    static_assert(Bits < 30);

    int decode_long(BitReader& in, std::uint16_t e, const char* name) const {
        if (e == long_entry) {
            const std::uint32_t v = in.peek(max_code_length);
            for (int l = Bits + 1; l <= max_code_length; ++l) {
                const std::uint32_t offset = (v >> (max_code_length - l)) - first_code_[l];
                if (offset < count_[l]) {
                    in.consume(l);
                    return sorted_[base_[l] + static_cast<int>(offset)];
                }
            }
        }
        fail(in, std::string("invalid ") + name + " code");
    }

    // (symbol << 5) | code length, or long_entry / invalid_entry.
    std::uint16_t primary_[1 << Bits];
    std::uint32_t first_code_[max_code_length + 1] = {};
    std::uint32_t count_[max_code_length + 1] = {};
    int base_[max_code_length + 1] = {};
    std::uint16_t sorted_[num_symbols] = {};
};

using LiteralTable = DecodeTable<12>;
using SmallTable = DecodeTable<8>;

// The code-length and distance class codes: a count, then that many lengths
// of 3 bits, where 7 goes on in unary (one bits ended by a zero bit). With
// `skip_at`, a 2-bit count of zero lengths follows the length at that
// position. A count of 0 is the single form: the one symbol follows.
inline void read_small_code(BitReader& in, SmallTable& table, int alphabet, int count_bits, int skip_at,
                     const char* name) {
    in.refill();
    const int n = static_cast<int>(in.take(count_bits));
    if (n == 0) {
        const int symbol = static_cast<int>(in.take(count_bits));
        if (symbol >= alphabet)
            fail(in, std::string(name) + " code: single symbol " + std::to_string(symbol) + " out of range");
        table.set_single(symbol);
        return;
    }
    if (n > alphabet)
        fail(in, std::string(name) + " code: " + std::to_string(n) + " lengths for " + std::to_string(alphabet) +
                     " symbols");
    std::uint8_t lengths[num_clen_symbols] = {};
    int i = 0;
    while (i < n) {
        in.refill();
        int l = static_cast<int>(in.take(3));
        if (l == 7) {
            while (in.bit() == 1) {
                if (++l > max_code_length) fail(in, std::string(name) + " code: length above 16");
            }
        }
        lengths[i++] = static_cast<std::uint8_t>(l);
        if (i == skip_at) i += static_cast<int>(in.take(2));  // those lengths stay 0
    }
    table.set_lengths(lengths, alphabet, in, name);
}

// The literal/length code: its code-length code, a 9-bit count, then the
// lengths in that code with zero runs folded; or the single form.
inline void read_literal_code(BitReader& in, LiteralTable& table, SmallTable& clen) {
    read_small_code(in, clen, num_clen_symbols, 5, 3, "code-length");
    in.refill();
    const int n = static_cast<int>(in.take(9));
    if (n == 0) {
        const int symbol = static_cast<int>(in.take(9));
        if (symbol >= num_symbols)
            fail(in, "literal/length code: single symbol " + std::to_string(symbol) + " out of range");
        table.set_single(symbol);
        return;
    }
    if (n > num_symbols) fail(in, "literal/length code: " + std::to_string(n) + " lengths for 510 symbols");
    std::uint8_t lengths[num_symbols] = {};
    int i = 0;
    while (i < n) {
        in.refill();
        const int c = clen.decode(in, "code-length");
        if (c > 2) {
            lengths[i++] = static_cast<std::uint8_t>(c - 2);
            continue;
        }
        const int run = c == 0 ? 1 : c == 1 ? static_cast<int>(in.take(4)) + 3 : static_cast<int>(in.take(9)) + 20;
        if (run > n - i)
            fail(in, "literal/length code: zero run of " + std::to_string(run) + " past its " + std::to_string(n) +
                         " lengths");
        i += run;
    }
    table.set_lengths(lengths, num_symbols, in, "literal/length");
}

// Copies a match of `len` bytes from `dist` bytes back; the regions overlap
// when dist < len, and the copy then repeats the last dist bytes. Within
// `max_match + 16` bytes of the end of the output it copies byte by byte so
// as never to write past it.
inline std::uint8_t* copy_match(std::uint8_t* op, std::uint8_t* out_end, unsigned dist, unsigned len) {
    const std::uint8_t* src = op - dist;
    if (out_end - op >= max_match + 16) {
        if (dist >= 16) {
            // Each 16-byte step reads only bytes written before it.
            for (unsigned i = 0; i < len; i += 16) std::memcpy(op + i, src + i, 16);
            return op + len;
        }
        if (dist == 1) {
            std::memset(op, *src, len);
            return op + len;
        }
        if (dist >= 8) {
            for (unsigned i = 0; i < len; i += 8) std::memcpy(op + i, src + i, 8);
            return op + len;
        }
    }
    for (unsigned i = 0; i < len; ++i) op[i] = src[i];
    return op + len;
}

struct NoTrace {
    void block(std::uint32_t) {}
    void literal(std::uint8_t) {}
    void match(unsigned, unsigned) {}
};

// The tables of one block. Kept together so that one decode needs one object.
struct BlockTables {
    LiteralTable literal;
    SmallTable clen;
    SmallTable dist;
};

// Decodes blocks until `out` is full; returns the number of stream bits read.
// `visitor` is told of every block (its code count) and every code (a
// literal byte, or a match's length and distance) as it is decoded.
template <class Visitor>
std::uint64_t decode_blocks(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out, Visitor visitor) {
    BitReader in(stream.data(), stream.size());
    if (out.empty()) return 0;
    std::uint8_t* const out_begin = out.data();
    std::uint8_t* const out_end = out_begin + out.size();
    std::uint8_t* op = out_begin;
    BlockTables t;

    while (op < out_end) {
        in.refill();
        std::uint32_t codes = in.take(16);
        if (codes == 0) fail(in, "block with no codes before the end of the data");
        read_literal_code(in, t.literal, t.clen);
        read_small_code(in, t.dist, num_dist_classes, 4, -1, "distance class");
        check_not_overrun(in);
        visitor.block(codes);

        for (; codes > 0; --codes) {
            in.refill();
            const int c = t.literal.decode(in, "literal/length");
            if (c < 256) {
                if (op == out_end) fail(in, "codes run past the declared length");
                *op++ = static_cast<std::uint8_t>(c);
                visitor.literal(static_cast<std::uint8_t>(c));
                continue;
            }
            const auto len = static_cast<unsigned>(c - 253);
            const int k = t.dist.decode(in, "distance class");
            const unsigned dist = 1 + (k <= 1 ? static_cast<unsigned>(k) : (1u << (k - 1)) + in.take(k - 1));
            if (dist > static_cast<std::size_t>(op - out_begin))
                fail(in, "distance " + std::to_string(dist) + " reaches before the start of the output");
            if (len > static_cast<std::size_t>(out_end - op)) fail(in, "match runs past the declared length");
            op = copy_match(op, out_end, dist, len);
            visitor.match(len, dist);
        }
    }
    check_not_overrun(in);
    return in.consumed_bits(stream.data());
}

// The declared length, checked against the cap before anything is allocated.
inline std::uint32_t declared_length(std::span<const std::uint8_t> payload, std::uint32_t max_length) {
    if (payload.size() < 5)
        throw DecodeError("payload of " + std::to_string(payload.size()) + " bytes is shorter than 5 bytes");
    const std::uint32_t length = get_u32le(payload.data());
    if (length > max_length)
        throw DecodeError("declared length " + std::to_string(length) + " is above the limit of " +
                          std::to_string(max_length));
    return length;
}

// The stream lies between the length field and the final byte.
inline std::span<const std::uint8_t> stream_of(std::span<const std::uint8_t> payload) {
    return payload.subspan(4, payload.size() - 5);
}

}  // namespace zozo::lh5::detail
