#include "lh5/compress.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/failure.hpp"
#include "lh5/bit_writer.hpp"
#include "lh5/decoder.hpp"
#include "lh5/encoder_impl.hpp"
#include "lh5/huffman.hpp"
#include "support/lh5_trace.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"
#include "support/test_data.hpp"
#include "support/tools.hpp"

namespace zozo::lh5::detail {

// Another bucket function for the children of the encoder's nodes, to compare
// with the product's: q + 16 b over 12,528 buckets. The roots' children crowd
// into a third of the buckets, which makes the chains long.
struct ListedChildIndex {
    static constexpr int num_buckets = num_nodes - 1 + 16 * 255 + 1;
    static int child_slot(int q, int b) { return q + (b << 4); }
};

template class BasicEncoder<ListedChildIndex>;

}  // namespace zozo::lh5::detail

namespace zozo::lh5 {
namespace {

using test::ExitCode;
using test::Failure;

using Bytes = std::vector<std::uint8_t>;
using test::random_bytes;
using test::Token;
using test::Trace;
using test::trace_payload;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A missing file gives empty bytes instead of an error. The caller decides what that means: the
// child index test then just compares two empty payloads, while the lhasa round trips fail on it.
Bytes file_bytes(const std::string& path) {
    if (!std::filesystem::exists(path)) return {};
    return test::read_file(path);
}

// One compressor for the whole test program, reused like the run's.
Compressor& shared_compressor() {
    // Built on the first call and kept until the program ends, so whatever one compression leaves
    // behind is there when the next test starts. ReuseStartsFromAFreshState checks that this does
    // not show in the output.
    static Compressor compressor;
    return compressor;
}

// Takes any source and sink and lets exceptions through, which the short-read and write-failure
// tests need.
void compress_payload(ByteSource& source, ByteSink& sink) { shared_compressor().compress(source, sink); }

Bytes compress(const Bytes& data) {
    MemorySource source(data, "data");
    VectorSink sink;
    compress_payload(source, sink);
    return sink.bytes;
}

// Decodes a payload of the encoder, which must end right behind its
// stream: the bytes the stream uses, then the 0x00 byte. (A payload of no
// data holds an empty block that is not read.)
Trace decode(const Bytes& payload) {
    Trace trace = trace_payload(payload);
    if (!trace.bytes.empty()) {
        // The 4 is the length record in front of the stream, and a partly used last byte counts as
        // a whole one. For the single byte 0x41 the payload has 12 bytes: 4 + 7 for the stream +
        // 1.
        EXPECT_EQ(payload.size(), 4 + (trace.stream_bits + 7) / 8 + 1);
    }
    // Holds for empty input too, whose payload is 12 zero bytes.
    EXPECT_EQ(payload.back(), 0x00);
    return trace;
}

// "L a" / "L 0x00" / "M 6/3", comma-separated.
std::string to_string(const std::vector<Token>& tokens) {
    std::string s;
    for (const Token& t : tokens) {
        char buf[32];
        if (t.is_match()) {
            // Length first, then distance: "M 6/3" copies 6 bytes starting 3 bytes back.
            std::snprintf(buf, sizeof buf, "M %d/%d", t.length, t.distance);
        } else if (t.literal >= 0x21 && t.literal < 0x7F) {
            std::snprintf(buf, sizeof buf, "L %c", t.literal);
        } else {
            std::snprintf(buf, sizeof buf, "L 0x%02X", t.literal);
        }
        if (!s.empty()) s += ", ";
        s += buf;
    }
    return s;
}

// The 640 x 480 blank logo: the 18-byte picture header and four zero planes.
Bytes blank_logo() {
    const std::uint8_t header[] = {0x50, 0x47, 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00,
                                   0x0F, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Four planes of one bit per pixel: 4 * 640 * 480 / 8 = 153,600 bytes.
    Bytes logo(sizeof header + 153600, 0);
    std::copy(std::begin(header), std::end(header), logo.begin());
    return logo;
}

Bytes dark_payload() {
    const std::uint8_t head[] = {0x12, 0x58, 0x02, 0x00, 0x02, 0x68, 0x40, 0x68, 0x82, 0xD3, 0xFE, 0xF3,
                                 0xF8, 0xCC, 0x2C, 0x68, 0x38, 0xCA, 0x83, 0x68, 0x96, 0x81, 0x69, 0xD1,
                                 0xC0, 0x1C, 0xDD, 0xE6, 0x25, 0x6A, 0x67, 0xB5, 0xEB, 0x40};
    // Bytes not set below stay zero, including the last one at index 110, the 0x00 that ends a
    // payload.
    Bytes p(111, 0);
    std::copy(std::begin(head), std::end(head), p.begin());
    p[108] = 0x0F;
    p[109] = 0x80;
    return p;
}

// Words drawn from a small vocabulary: many matches of all lengths and distances.
Bytes word_text(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"the ",  "quick ", "brown ", "fox ",   "jumps ", "over ", "lazy ",
                                  "dog ",  "and ",   "then ",  "runs ",  "away\n", "of ",   "a ",
                                  "tree ", "in ",    "park ",  "while ", "it ",    "rains. "};
    // The standard fixes the output sequence of mt19937, so a seed gives the same text with every
    // library. The raw value is reduced with % because the results of the standard distributions
    // are not fixed in this way.
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // 20 is the number of entries in words and has to change with the list.
        const std::string w = words[rng() % 20];
        b.insert(b.end(), w.begin(), w.end());
    }
    // The loop stops at or past n, so the last word may be cut to give exactly n bytes.
    b.resize(n);
    return b;
}

// Pins the exact payload, so a change that still decodes correctly but chooses other tokens or
// codes fails here. In "aaa" only two bytes follow the first one, too few for a match of at least
// 3, so the block holds three literals.
TEST(Lh5Payload, KnownAnswers) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes expected;
    };
    const Case cases[] = {
        {"empty", {}, Bytes(12, 0)},
        {"one byte", {0x41}, {0x01, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00, 0x00}},
        {"two bytes",
         {0x41, 0x42},
         {0x02, 0, 0, 0, 0x00, 0x02, 0x20, 0x04, 0x24, 0x30, 0xB7, 0x00, 0x40, 0x00}},
        {"aaa", bytes_of("aaa"), {0x03, 0, 0, 0, 0x00, 0x03, 0x00, 0x00, 0x06, 0x10, 0x00, 0x00}},
        {"blank logo", blank_logo(), dark_payload()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compress(c.input), c.expected) << c.name;
    }
}

TEST(Lh5Payload, BlankLogoIsOneBlockOfLongMatches) {
    const auto decoded = decode(compress(blank_logo()));
    EXPECT_EQ(decoded.bytes, blank_logo());
    ASSERT_EQ(decoded.block_codes.size(), 1u);
    // The first 14 header bytes and one zero go out as literals. The other 153,618 - 15 = 153,603
    // zeros are matches at distance 1: 600 of the full 256 bytes and one of 3.
    EXPECT_EQ(decoded.block_codes[0], 15u + 600u + 1u);
}

// Each case pins a parsing rule. 410 equal bytes show the length limit: 1 + 256 + 153. In
// "abcXabcYabcZ" the last "abc" also occurs 8 bytes back, but the nearer copy at distance 4 is
// taken. In "abcde_bcdefg_abcdefg" the final "a" could start a match of 5 at distance 13; it is
// sent as a literal because the next position has a match of 6 at distance 8.
TEST(Lh5MatchFinder, TokenSequences) {
    struct Case {
        std::string input;
        std::string tokens;
    };
    const Case cases[] = {
        {"aaaa", "L a, M 3/1"},
        {std::string(10, 'a'), "L a, M 9/1"},
        {std::string(410, 'a'), "L a, M 256/1, M 153/1"},
        {"abcabcabc", "L a, L b, L c, M 6/3"},
        {"abcXabcYabcZ", "L a, L b, L c, L X, M 3/4, L Y, M 3/4, L Z"},
        {"abcde_bcdefg_abcdefg", "L a, L b, L c, L d, L e, L _, M 4/5, L f, L g, L _, L a, M 6/8"},
        {"xabcyabcdzabcd", "L x, L a, L b, L c, L y, M 3/4, L d, L z, M 4/5"},
        {"ab", "L a, L b"},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(compress(bytes_of(c.input)));
        EXPECT_EQ(to_string(decoded.tokens), c.tokens) << c.input;
        EXPECT_EQ(decoded.bytes, bytes_of(c.input)) << c.input;
    }
}

// Frequencies 1, 1, 2, 3, 5, ... 4,181 would give lengths up to 18.
TEST(Lh5Huffman, FibonacciFrequenciesAreLimitedTo16Bits) {
    // Room for 19 symbols and the up to 18 inner nodes of their tree; the builder stores the sums
    // of the inner nodes behind the symbols, which is why the root index is at least 19.
    std::uint16_t freq[2 * 19 - 1] = {1, 1};
    for (int i = 2; i < 19; ++i) freq[i] = static_cast<std::uint16_t>(freq[i - 1] + freq[i - 2]);
    std::uint8_t len[19];
    std::uint16_t code[19];
    detail::CodeBuilder builder;
    const int root = builder.build_code(19, freq, len, code);
    EXPECT_GE(root, 19);
    EXPECT_EQ(freq[root], 10945);  // the sum of all frequencies

    const std::uint16_t* count = builder.depth_count();
    // The limited lengths must still fill the code space exactly. One code each of 1 to 13 bits
    // leaves 1/8192 free, and two of 15 bits plus four of 16 bits use it up: 2/32768 + 4/65536 =
    // 1/8192. That makes 13 + 2 + 4 = 19 symbols.
    for (int d = 1; d <= 13; ++d) EXPECT_EQ(count[d], 1) << "length " << d;
    EXPECT_EQ(count[14], 0);
    EXPECT_EQ(count[15], 2);
    EXPECT_EQ(count[16], 4);

    // Symbols are ordered from rarest to most frequent, so the lengths may not rise along the
    // array.
    const int expected_len[19] = {16, 16, 16, 16, 15, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(len[i], expected_len[i]) << "symbol " << i;
    // Canonical: shorter codes are smaller, equal lengths rise with the symbol.
    EXPECT_EQ(code[18], 0);
    EXPECT_EQ(code[17], 2);
    EXPECT_EQ(code[0], 0xFFFC);
    EXPECT_EQ(code[3], 0xFFFF);
    // The two 15-bit codes are 0x7FFC and 0x7FFD. The next value, 0x7FFE, shifted left by one is
    // 0xFFFC, where the 16-bit codes begin.
    EXPECT_EQ(code[4], (0xFFFC >> 1) - 2);
}

// With fewer than two used symbols there is no tree: the result is the symbol itself, or 0 if none
// is used, and is therefore below the symbol count. The lengths must come out as zero, and len
// starts uninitialised, so the builder has to write them.
TEST(Lh5Huffman, SingleAndNoSymbol) {
    std::uint16_t freq[2 * 14 - 1] = {};
    std::uint8_t len[14];
    std::uint16_t code[14];
    detail::CodeBuilder builder;
    EXPECT_EQ(builder.build_code(14, freq, len, code), 0);
    freq[9] = 7;
    EXPECT_EQ(builder.build_code(14, freq, len, code), 9);
    EXPECT_TRUE(std::all_of(len, len + 14, [](std::uint8_t l) { return l == 0; }));
}

// The writer assembling one byte at a time that the batched writer must equal.
class ReferenceBitWriter {
public:
    // Writes the low n bits of value, highest first. n may be 0 to 16, and value must have no bits
    // above n, since they would be ORed into bits already pending.
    void put_bits(int n, unsigned value) {
        if (n < free_bits_) {
            free_bits_ -= n;
            bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ | (value << free_bits_));
            return;
        }
        // From here n counts the bits left after the pending byte is filled. With 3 bits free and
        // n = 13, 10 are left: the top 3 complete one byte, the next 8 form a second, and 2 stay
        // pending with 6 bits free.
        n -= free_bits_;
        out.push_back(static_cast<std::uint8_t>(bit_buffer_ | (value >> n)));
        if (n < 8) {
            free_bits_ = 8 - n;
            // Bits already written may remain above the low 8 of the buffer; the cast to a byte
            // drops them at the next push.
            bit_buffer_ = static_cast<std::uint16_t>(value << free_bits_);
        } else {
            out.push_back(static_cast<std::uint8_t>(value >> (n - 8)));
            free_bits_ = 16 - n;
            bit_buffer_ = static_cast<std::uint16_t>(value << free_bits_);
        }
    }
    Bytes out;

private:
    std::uint16_t bit_buffer_ = 0;
    // Stays within 1 to 8, so a call with n = 0 takes the early return and changes nothing.
    int free_bits_ = 8;
};

TEST(Lh5BitWriter, MatchesByteAtATimeWriter) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        ReferenceBitWriter reference;
        VectorSink sink;
        auto writer = std::make_unique<detail::BitWriter>();
        writer->start(sink);
        const int calls = static_cast<int>(rng() % 30000) + round;
        for (int i = 0; i < calls; ++i) {
            const int n = static_cast<int>(rng() % 17);
            // Masked to n bits, as the reference writer requires.
            const unsigned value = n == 0 ? 0 : static_cast<unsigned>(rng()) & ((1u << n) - 1);
            reference.put_bits(n, value);
            writer->put_bits(static_cast<unsigned>(n), value);
        }
        // Seven zero bits push out a partly filled last byte, padded with zeros. On a byte
        // boundary 8 bits are free, so they add no byte.
        reference.put_bits(7, 0);
        writer->finish_stream();
        writer->drain();
        EXPECT_EQ(sink.bytes, reference.out) << "round " << round;
    }
}

TEST(Lh5Payload, LongInputsDecodeToTheSource) {
    struct Case {
        const char* name;
        Bytes input;
        std::size_t min_blocks;
    };
    const Case cases[] = {
        {"window slides", word_text(40000, 1), 1},
        {"random, several blocks", random_bytes(60000, 2), 4},
        {"run of one byte", Bytes(100000, 0xFF), 1},
        {"text ending at a slide", word_text(8448 + 8192, 3), 1},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(compress(c.input));
        EXPECT_EQ(decoded.bytes, c.input) << c.name;
        EXPECT_GE(decoded.block_codes.size(), c.min_blocks) << c.name;
        // Every block but the last holds a multiple of 8 codes.
        for (std::size_t i = 0; i + 1 < decoded.block_codes.size(); ++i)
            EXPECT_EQ(decoded.block_codes[i] % 8, 0u) << c.name << " block " << i;
    }
}

// The child index is only a lookup aid: the listed bucket function gives the
// same payloads as the faster default one.
TEST(Lh5Payload, ChildIndexDoesNotChangeTheOutput) {
    const Bytes inputs[] = {word_text(60000, 11), random_bytes(30000, 12), Bytes(20000, 0x00),
                            file_bytes("/usr/bin/ls"), blank_logo()};
    auto listed = detail::BasicEncoder<detail::ListedChildIndex>::create();
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        MemorySource source(inputs[i], "data");
        VectorSink sink;
        listed->compress(source, sink);
        EXPECT_EQ(sink.bytes, compress(inputs[i])) << "input " << i;
    }
}

// A source that hands out at most a few bytes per read.
class TrickleSource : public ByteSource {
public:
    explicit TrickleSource(const Bytes& data) : data_(data) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t n) override {
        if (pos >= data_.size()) return 0;
        const std::size_t count = std::min({n, data_.size() - static_cast<std::size_t>(pos), std::size_t{7}});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos), count, dest);
        return count;
    }
    const std::string& name() const override { return name_; }

private:
    const Bytes& data_;
    std::string name_ = "trickle";
};

// With 7 bytes at most per read, the 30,000 bytes take at least 4,286 reads. An encoder that took
// a short read for the end of the data would give a different payload.
TEST(Lh5Payload, ShortReadsGiveTheSamePayload) {
    const Bytes input = word_text(30000, 4);
    TrickleSource source(input);
    VectorSink sink;
    compress_payload(source, sink);
    EXPECT_EQ(sink.bytes, compress(input));
}

TEST(Lh5Payload, ReuseStartsFromAFreshState) {
    const Bytes small = word_text(5000, 5);
    const Bytes first = compress(small);
    compress(random_bytes(50000, 6));
    EXPECT_EQ(compress(small), first);
    auto fresh = detail::Encoder::create();
    MemorySource source(small, "data");
    VectorSink sink;
    fresh->compress(source, sink);
    EXPECT_EQ(sink.bytes, first);
}

TEST(Lh5Payload, SmallBlockBufferGivesShorterValidBlocks) {
    auto encoder = detail::Encoder::create(4131);
    EXPECT_EQ(encoder->block_buffer_size(), 4131u);
    const Bytes input = word_text(50000, 7);
    MemorySource source(input, "data");
    VectorSink sink;
    encoder->compress(source, sink);
    const auto decoded = decode(sink.bytes);
    EXPECT_EQ(decoded.bytes, input);
    EXPECT_GT(decoded.block_codes.size(), decode(compress(input)).block_codes.size());
}

TEST(Lh5Payload, BlockBufferBelow4096BytesIsOutOfMemory) {
    try {
        // 4095 is one below the smallest accepted size. The next line is reached only if nothing
        // was thrown.
        detail::Encoder::create(4095);
        ADD_FAILURE() << "no error";
    } catch (const CompressorError& e) {
        EXPECT_EQ(e.message(), "Out of memory.");
    }
}

// What FailingSink throws for a write it refuses: a failure of its own.
class SinkError : public zozo::Error {};

// Accepts `good_writes` writes, then refuses every one.
class FailingSink : public ByteSink {
public:
    explicit FailingSink(int good_writes) : left_(good_writes) {}
    void write(const std::uint8_t*, std::size_t) override {
        if (left_-- <= 0) throw SinkError();
    }

private:
    int left_;
};

TEST(Lh5Payload, WriteFailures) {
    const Bytes input = random_bytes(40000, 8);
    {
        MemorySource source(input, "data");
        FailingSink sink(0);
        try {
            compress_payload(source, sink);
            ADD_FAILURE() << "no error for the length record";
        } catch (const CompressorError& e) {
            EXPECT_EQ(e.message(), "PutDword failed");
        }
    }
    for (int good : {1, 3}) {
        MemorySource source(input, "data");
        FailingSink sink(good);
        EXPECT_THROW(compress_payload(source, sink), SinkError) << good << " good writes";
    }
    {
        // The final 0x00 byte alone: an empty source writes the length, then one chunk.
        Bytes empty;
        MemorySource source(empty, "data");
        FailingSink sink(1);
        EXPECT_THROW(compress_payload(source, sink), SinkError);
    }
}

// Round trips through an independent decoder.
TEST(Lh5Lhasa, RoundTrips) {
    ZOZO_REQUIRE_TOOL(lhasa, "lhasa");
    struct Case {
        const char* name;
        Bytes input;
        std::size_t min_blocks;
    };
    const Case cases[] = {
        {"window slides", word_text(40000, 1), 1},
        {"several blocks", word_text(300000, 9), 3},
        {"random", random_bytes(70000, 2), 4},
        {"run of one byte", Bytes(100000, 0xFF), 1},
        {"vgabios", file_bytes("/usr/share/vgabios/vgabios.bin"), 1},
        {"elf binary", file_bytes("/usr/bin/ls"), 2},
        {"blank logo", blank_logo(), 1},
        {"one byte", {0x41}, 1},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        // A missing system file ends the test as a failure here instead of passing as an empty
        // round trip.
        ASSERT_FALSE(c.input.empty()) << c.name << ": input file missing";
        const Bytes payload = compress(c.input);
        const auto decoded = decode(payload);
        EXPECT_EQ(decoded.bytes, c.input) << c.name;
        EXPECT_GE(decoded.block_codes.size(), c.min_blocks) << c.name;

        const Bytes archive = test::make_lzh_archive_from_payload("DATA.BIN", c.input, payload);
        test::write_file(dir / "t.lzh", archive);
        // The tool runs inside the temporary directory, so the archive is given by its bare name.
        const auto tested = test::run_process(lhasa, {"t", "t.lzh"}, dir.path());
        EXPECT_EQ(tested.exit_code, 0) << c.name << "\n" << tested.out << tested.err;
        EXPECT_NE(tested.out.find("- Tested"), std::string::npos) << c.name << "\n" << tested.out;
        const auto printed = test::run_process(lhasa, {"pq", "t.lzh"}, dir.path());
        EXPECT_EQ(printed.exit_code, 0) << c.name;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary strings on a
        // mismatch.
        EXPECT_TRUE(printed.out == std::string(decoded.bytes.begin(), decoded.bytes.end()))
            << c.name << ": lhasa and our decoder disagree";
    }
}

// The oracle itself must notice a damaged stream.
TEST(Lh5Lhasa, RejectsADamagedStream) {
    ZOZO_REQUIRE_TOOL(lhasa, "lhasa");
    const Bytes input = word_text(20000, 10);
    Bytes payload = compress(input);
    // Flips one bit in the middle of the payload, well behind the length record. The archive is
    // still made with the intact input, so the tool has something to find the damage against.
    payload[payload.size() / 2] ^= 0x10;
    test::TempDir dir;
    test::write_file(dir / "t.lzh", test::make_lzh_archive_from_payload("DATA.BIN", input, payload));
    const auto tested = test::run_process(lhasa, {"t", "t.lzh"}, dir.path());
    EXPECT_NE(tested.exit_code, 0) << tested.out;
    EXPECT_EQ(tested.out.find("- Tested"), std::string::npos) << tested.out;
}

}  // namespace
}  // namespace zozo::lh5
