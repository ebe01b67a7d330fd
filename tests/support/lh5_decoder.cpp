/*
 * Expands an -lh5- bit stream and records its tokens and block sizes too, so a test can see how
 * data was coded as well as what it expands to. Each block gives a 16-bit code count, a symbol
 * code, a distance code, and then that many coded items. One bit reader is passed through all
 * these steps, so they must read in exactly the stream's order. A broken rule ends decoding with
 * an exception instead of a partial result.
 */
#include "support/lh5_decoder.hpp"

#include <cstdio>
#include <stdexcept>

namespace zozo::test {

namespace {

// 256 literals plus 254 match lengths, 3 to 256, as symbols 256 to 509.
constexpr int kNumSymbols = 510;
// Distance classes 0 to 13; the top class reaches 4096 + 4095 + 1 = 8192.
constexpr int kNumDist = 14;
// The largest symbol, 18, stands for length 18 - 2 = 16, which is kMaxLen.
constexpr int kNumClen = 19;
constexpr int kMaxLen = 16;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("lh5 decode: " + what); }

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    unsigned bit() {
        // Checked before the byte is touched, so an empty stream fails on its first bit without
        // reading the data.
        if (pos_ >= size_ * 8) fail("stream ended early");
        const unsigned b = (data_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return b;
    }
    // The first bit read becomes the highest of the result; a count of 0 gives 0 and moves
    // nothing.
    unsigned bits(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | bit();
        return v;
    }
    std::size_t bit_pos() const { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A canonical prefix code given by its lengths, or a single symbol that costs no bits.
class Code {
public:
    void set_single(int symbol) {
        single_ = true;
        symbol_ = symbol;
    }

    void set_lengths(const std::vector<int>& lengths) {
        single_ = false;
        int count[kMaxLen + 1] = {};
        int used = 0;
        for (int l : lengths) {
            if (l < 0 || l > kMaxLen) fail("code length out of range");
            if (l > 0) {
                ++count[l];
                ++used;
            }
        }
        // A lone symbol has to come through set_single, since it could not fill a complete code.
        if (used < 2) fail("normal-form code with fewer than two symbols");
        // Each length l claims 2^(16 - l) of 65536 slots: lengths 1, 2, 2 give 32768 + 16384 +
        // 16384, exactly full. A smaller sum would leave bit patterns without a symbol, a larger
        // one would make codes collide.
        long kraft = 0;
        for (int l = 1; l <= kMaxLen; ++l) kraft += static_cast<long>(count[l]) << (kMaxLen - l);
        if (kraft != (1L << kMaxLen)) fail("code lengths do not form a complete code");
        symbols_.clear();
        for (int l = 1; l <= kMaxLen; ++l) {
            first_index_[l] = static_cast<int>(symbols_.size());
            for (std::size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == l) symbols_.push_back(static_cast<int>(s));
            count_[l] = count[l];
        }
        // Codes of one length are consecutive, in symbol order. Lengths {2, 1, 2} give first codes
        // 0 for length 1 and (0 + 1) << 1 = 2 for length 2, so symbol 1 is 0, symbol 0 is 10 and
        // symbol 2 is 11.
        int code = 0;
        for (int l = 1; l <= kMaxLen; ++l) {
            first_code_[l] = code;
            code = (code + count[l]) << 1;
        }
    }

    int decode(BitReader& in) const {
        if (single_) return symbol_;
        int code = 0;
        for (int l = 1; l <= kMaxLen; ++l) {
            code = (code << 1) | static_cast<int>(in.bit());
            // An offset outside this length's range means the code is longer, so another bit is
            // added.
            const int offset = code - first_code_[l];
            if (offset >= 0 && offset < count_[l]) return symbols_[first_index_[l] + offset];
        }
        fail("undecodable code");
    }

private:
    bool single_ = true;
    int symbol_ = 0;
    std::vector<int> symbols_;
    int count_[kMaxLen + 1] = {};
    int first_code_[kMaxLen + 1] = {};
    int first_index_[kMaxLen + 1] = {};
};

// Lengths of the code-length or the distance class code.
void read_small_code(BitReader& in, Code& code, int alphabet, int width, int zero_count_at) {
    const int n = static_cast<int>(in.bits(width));
    if (n == 0) {
        const int symbol = static_cast<int>(in.bits(width));
        if (symbol >= alphabet) fail("single symbol out of range");
        code.set_single(symbol);
        return;
    }
    if (n > alphabet) fail("too many small code lengths");
    std::vector<int> lengths(static_cast<std::size_t>(alphabet), 0);
    int i = 0;
    while (i < n) {
        int l = static_cast<int>(in.bits(3));
        // Lengths from 7 up continue in unary: 7 followed by bits 1, 1, 0 means 9.
        if (l == 7) {
            while (in.bit() == 1) {
                if (++l > kMaxLen) fail("small code length too long");
            }
        }
        lengths[static_cast<std::size_t>(i++)] = l;
        // After this entry two bits skip up to three zero lengths. The distance code passes -1,
        // which i never equals, so it has no such skip.
        if (i == zero_count_at) {
            const int zeros = static_cast<int>(in.bits(2));
            if (i + zeros > alphabet) fail("zero count past the alphabet");
            i += zeros;
        }
    }
    code.set_lengths(lengths);
}

// The symbol lengths are themselves coded, so the small code clen is read first and then used to
// decode them.
void read_symbol_code(BitReader& in, Code& code) {
    Code clen;
    read_small_code(in, clen, kNumClen, 5, 3);
    const int n = static_cast<int>(in.bits(9));
    if (n == 0) {
        const int symbol = static_cast<int>(in.bits(9));
        if (symbol >= kNumSymbols) fail("single symbol out of range");
        code.set_single(symbol);
        return;
    }
    if (n > kNumSymbols) fail("too many symbol lengths");
    std::vector<int> lengths(kNumSymbols, 0);
    int i = 0;
    while (i < n) {
        const int c = clen.decode(in);
        int zeros = 0;
        if (c == 0) {
            zeros = 1;
        } else if (c == 1) {
            zeros = static_cast<int>(in.bits(4)) + 3;
        } else if (c == 2) {
            // Long runs cover 20 to 531 zeros, the shorter form above 3 to 18; the check below
            // keeps either within n.
            zeros = static_cast<int>(in.bits(9)) + 20;
        } else {
            lengths[static_cast<std::size_t>(i++)] = c - 2;
            continue;
        }
        if (i + zeros > n) fail("zero run past the count");
        i += zeros;
    }
    code.set_lengths(lengths);
}

}  // namespace

std::string to_string(const Lh5Token& t) {
    char buf[32];
    if (t.is_match) {
        std::snprintf(buf, sizeof buf, "M %d/%d", t.length, t.distance);
    } else if (t.literal >= 0x21 && t.literal < 0x7F) {
        std::snprintf(buf, sizeof buf, "L %c", t.literal);
    } else {
        std::snprintf(buf, sizeof buf, "L 0x%02X", t.literal);
    }
    return buf;
}

std::string to_string(const std::vector<Lh5Token>& tokens) {
    std::string s;
    for (const auto& t : tokens) {
        if (!s.empty()) s += ", ";
        s += to_string(t);
    }
    return s;
}

// A length of 0 returns at once with no bits read and 0 stream bytes used.
Lh5Decoded decode_lh5(const std::uint8_t* stream, std::size_t size, std::size_t length) {
    Lh5Decoded result;
    BitReader in(stream, size);
    Code symbols;
    Code distances;
    while (result.bytes.size() < length) {
        const unsigned count = in.bits(16);
        if (count == 0) fail("empty block before the end of the data");
        read_symbol_code(in, symbols);
        read_small_code(in, distances, kNumDist, 4, -1);
        result.block_codes.push_back(count);
        for (unsigned i = 0; i < count; ++i) {
            // The output must fill up exactly at the end of a block; a count that promises more
            // codes is an error.
            if (result.bytes.size() >= length) fail("codes past the length");
            const int c = symbols.decode(in);
            if (c < 256) {
                result.tokens.push_back(Lh5Token::lit(static_cast<std::uint8_t>(c)));
                result.bytes.push_back(static_cast<std::uint8_t>(c));
                continue;
            }
            const int len = c - 253;
            const int k = distances.decode(in);
            // Classes above 1 give the top bit and read the rest: k = 5 is 16 plus 4 bits, 16 to
            // 31, so distances 17 to 32.
            const int d = k <= 1 ? k : (1 << (k - 1)) + static_cast<int>(in.bits(k - 1));
            const int distance = d + 1;
            if (static_cast<std::size_t>(distance) > result.bytes.size()) fail("distance before the start");
            if (result.bytes.size() + static_cast<std::size_t>(len) > length) fail("match past the length");
            result.tokens.push_back(Lh5Token::match(len, distance));
            const std::size_t from = result.bytes.size() - static_cast<std::size_t>(distance);
            // Copied byte by byte because source and output may overlap: distance 1 and length 4
            // repeat the last byte four times.
            for (int j = 0; j < len; ++j) result.bytes.push_back(result.bytes[from + static_cast<std::size_t>(j)]);
        }
    }
    // Rounded up so that a partly read byte counts: 13 bits use 2 bytes.
    result.stream_bytes_used = (in.bit_pos() + 7) / 8;
    if (in.bit_pos() % 8 != 0) {
        const unsigned pad = in.bits(static_cast<int>(8 - in.bit_pos() % 8));
        if (pad != 0) fail("last byte not completed with zero bits");
    }
    return result;
}

Lh5Decoded decode_payload(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < 5) fail("payload shorter than 5 bytes");
    const std::size_t length = static_cast<std::size_t>(payload[0]) | (static_cast<std::size_t>(payload[1]) << 8) |
                               (static_cast<std::size_t>(payload[2]) << 16) |
                               (static_cast<std::size_t>(payload[3]) << 24);
    if (payload.back() != 0) fail("payload does not end in 0x00");
    // The 5 bytes left out are the 4-byte length and the final zero.
    const std::size_t stream_size = payload.size() - 5;
    Lh5Decoded result = decode_lh5(payload.data() + 4, stream_size, length);
    // Length 0 is exempt because the decoder then reads none of the stream.
    if (length > 0 && result.stream_bytes_used != stream_size) fail("stream has trailing bytes");
    return result;
}

}  // namespace zozo::test
