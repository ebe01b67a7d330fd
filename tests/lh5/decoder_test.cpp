/*
 * These tests check the LH5 decoder from several independent sides. Generated and system files go
 * through the project's encoder and back, while payloads written by hand with a small bit writer
 * pin down the format and the error messages. Two external tools check both directions: lhasa
 * expands the payloads our decoder handled, and jlha writes streams for it to read. A payload here
 * is a 32-bit little-endian length, the bit stream and one final byte, so tests that call the
 * stream decoder directly first cut off 4 bytes in front and 1 behind.
 */
#include "lh5/decoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "lh5/compress.hpp"
#include "logo/blank_logo.hpp"
#include "support/lh5_trace.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/tools.hpp"

namespace zozo::lh5 {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using test::random_bytes;
using test::Token;
using test::Trace;
using test::trace_payload;

// The static compressor is reused by every call, so each round trip after the first also shows
// that nothing left from an earlier input changes the result.
Bytes compress(const Bytes& data) {
    static Compressor compressor;
    MemorySource source(data, "data");
    VectorSink sink;
    compressor.compress(source, sink);
    return sink.bytes;
}

// A missing file yields an empty vector instead of an exception, so callers that need real data
// must treat empty as missing.
Bytes file_bytes(const fs::path& path) { return fs::exists(path) ? test::read_file(path) : Bytes{}; }

// Compressible text with many repeats at varied distances. The same seed gives the same bytes on
// every platform, because the standard fixes the output of mt19937 and plain modulo is used
// instead of a library distribution.
Bytes word_text(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\n",
                                  "a ",   "tree ",  "in ",    "park "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const std::string w = words[rng() % 12];
        b.insert(b.end(), w.begin(), w.end());
    }
    // The loop stops at or past n, so the last word may be cut in the middle to give exactly n
    // bytes.
    b.resize(n);
    return b;
}

// Letters drawn at random with skewed odds: few matches, many literals.
Bytes random_letters(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    // The smaller of two draws favours low values: 0 comes up in 63 of 1024 cases, 31 in only 1.
    // The range is 0 to 31, so the bytes run from 'a' past 'z' up to 0x80.
    for (auto& x : b) x = static_cast<std::uint8_t>('a' + std::min(rng() % 32, rng() % 32));
    return b;
}

// Runs with every period from 1 to 40, each a few hundred bytes long: matches
// that overlap their source at every distance the copy treats differently.
Bytes periodic_runs() {
    std::mt19937 rng(21);
    Bytes b;
    for (unsigned period = 1; period <= 40; ++period) {
        Bytes unit(period);
        for (auto& x : unit) x = static_cast<std::uint8_t>(rng());
        // The length grows with the period, from 307 bytes at period 1 to 580 at period 40, so
        // even the longest unit is repeated more than 14 times.
        for (std::size_t i = 0; i < 300 + period * 7; ++i) b.push_back(unit[i % period]);
    }
    return b;
}

// A payload whose data ends in long overlapping matches, so that the last
// matches are copied near the end of the output.
Bytes ends_in_matches() {
    Bytes b = random_bytes(1000, 22);
    // Each byte copies the one 3 places back, which makes a run of period 3. The next loop does
    // the same with period 20, giving 1000 + 700 + 520 = 2220 bytes in all.
    for (int i = 0; i < 700; ++i) b.push_back(b[b.size() - 3]);
    for (int i = 0; i < 520; ++i) b.push_back(b[b.size() - 20]);
    return b;
}

// Each input is decoded three ways: as a whole payload, through the tracing decoder, and as a bare
// stream. The trace also lets the test check the block counts and the payload size, which a plain
// comparison of bytes would not show.
TEST(Lh5Decoder, RoundTripsThroughTheEncoder) {
    struct Case {
        const char* name;
        Bytes input;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x41, 0x42}},
        {"aaa", {'a', 'a', 'a'}},
        {"run of one byte", Bytes(100000, 0xFF)},
        {"random, several blocks", random_bytes(60000, 2)},
        {"window slides", word_text(40000, 1)},
        {"text ending at a slide", word_text(8448 + 8192, 3)},
        {"many blocks", word_text(300000, 9)},
        {"periodic runs", periodic_runs()},
        {"ends in matches", ends_in_matches()},
        {"vgabios", file_bytes("/usr/share/vgabios/vgabios.bin")},
        {"elf binary", file_bytes("/usr/bin/ls")},
    };
    for (const auto& c : cases) {
        // Only the case named "empty" may have no input. For the others an empty vector means
        // file_bytes found nothing, and passing it on would quietly test the empty input again.
        if (c.input.empty() && std::string(c.name) != "empty") {
            ADD_FAILURE() << c.name << ": input file missing";
            continue;
        }
        const Bytes payload = compress(c.input);
        EXPECT_EQ(decode_payload(payload), c.input) << c.name;

        const Trace trace = trace_payload(payload);
        EXPECT_EQ(trace.bytes, c.input) << c.name;
        // A literal stands for one byte and a match for its length, so the tokens together must
        // account for the whole input.
        std::size_t covered = 0;
        for (const Token& t : trace.tokens) covered += t.is_match() ? t.length : 1;
        EXPECT_EQ(covered, c.input.size()) << c.name;
        // Each block announces how many codes it holds. A match counts as one code whatever its
        // length, so the sum equals the number of tokens, not of bytes.
        std::size_t codes = 0;
        for (std::uint32_t n : trace.block_codes) codes += n;
        EXPECT_EQ(codes, trace.tokens.size()) << c.name;
        // The stream ends in the byte before the final one.
        if (!c.input.empty()) {
            // The 4 length bytes, the stream rounded up to whole bytes, and the final byte. A
            // stream of 52 bits takes 7 bytes, so the payload has 4 + 7 + 1 = 12.
            EXPECT_EQ(payload.size(), 4 + (trace.stream_bits + 7) / 8 + 1) << c.name;
        }

        // The stream alone, into an output of exactly the length.
        Bytes out(c.input.size());
        decode_stream(std::span(payload).subspan(4, payload.size() - 5), out);
        EXPECT_EQ(out, c.input) << c.name;
    }
}

// Payloads written by hand from the format, independent of the encoder.
TEST(Lh5Decoder, KnownPayloads) {
    struct Case {
        const char* name;
        Bytes payload;
        Bytes expected;
    };
    // In "one byte" the stream 00 01 00 00 04 10 00 reads as a count of 1, then 5 + 5 + 9 zero
    // bits, the 9-bit symbol 001000001 = 0x41, and 4 + 4 zero bits for the distance code. That is
    // 52 bits, with 4 bits of padding. "aaa" differs only in its count and symbol: a lone symbol
    // needs no code bits, so 3 codes add nothing to the stream.
    const Case cases[] = {
        {"empty", Bytes(12, 0), {}},
        {"one byte", {0x01, 0, 0, 0, 0x00, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00, 0x00}, {0x41}},
        {"two bytes", {0x02, 0, 0, 0, 0x00, 0x02, 0x20, 0x04, 0x24, 0x30, 0xB7, 0x00, 0x40, 0x00}, {0x41, 0x42}},
        {"aaa", {0x03, 0, 0, 0, 0x00, 0x03, 0x00, 0x00, 0x06, 0x10, 0x00, 0x00}, {'a', 'a', 'a'}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_payload(c.payload), c.expected) << c.name;
}

// The built-in payload of DARK: one block of 15 literals, 600 matches of 256
// bytes and one of 3, all at distance 1, expanding to the blank 640 x 480 logo.
TEST(Lh5Decoder, DarkPayloadIsTheBlankLogo) {
    // The size matches the tokens checked below: 15 + 600 * 256 + 3 = 153618. Bytes not set here
    // stay zero.
    Bytes pgx(153618, 0);
    const std::uint8_t head[] = {'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F};
    std::copy(std::begin(head), std::end(head), pgx.begin());
    put_u16le(&pgx[10], 640);
    put_u16le(&pgx[12], 480);

    const Trace trace = trace_payload(logo::blank_logo_payload);
    EXPECT_EQ(trace.bytes, pgx);
    EXPECT_EQ(decode_payload(logo::blank_logo_payload), pgx);
    ASSERT_EQ(trace.block_codes, std::vector<std::uint32_t>{616});
    // This must hold before the loops below index the tokens by fixed positions.
    ASSERT_EQ(trace.tokens.size(), 616u);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(trace.tokens[i], Token::lit(pgx[i])) << i;
    // The last literal, byte 14, is zero, so copying from distance 1 repeats zeros through the
    // rest of the image.
    for (std::size_t i = 15; i < 615; ++i) EXPECT_EQ(trace.tokens[i], Token::match(256, 1)) << i;
    EXPECT_EQ(trace.tokens[615], Token::match(3, 1));
}

// Bits written most significant first, the last byte completed with zeros.
class BitBuilder {
public:
    // Appends the low n bits of value and ignores higher ones. It returns the builder so that
    // fields can be chained in stream order; put(3, 0b001) writes 0, 0, 1.
    BitBuilder& put(int n, std::uint32_t value) {
        for (int i = n - 1; i >= 0; --i) {
            // A new zero byte is added only when a bit needs it, so the unused low bits of the
            // last byte are the zero padding.
            if (bits_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80 >> (bits_ % 8)));
            ++bits_;
        }
        return *this;
    }
    // The 16-bit code count of a block.
    BitBuilder& block(std::uint32_t codes) { return put(16, codes); }
    // Literal/length code in the single form (with its unused code-length code).
    BitBuilder& single_literal(std::uint32_t symbol) { return put(5, 0).put(5, 0).put(9, 0).put(9, symbol); }
    // The single form of the distance code: a count of 0, then the one class, which then costs no
    // bits per match. Class 0 is distance 1; class 9 is followed by 8 extra bits and covers
    // distances 257 to 512.
    BitBuilder& single_distance(std::uint32_t cls) { return put(4, 0).put(4, cls); }
    // A code-length code of two 1-bit codes: "0" a run of 20 or more zero
    // lengths (with 9 bits: run - 20), "1" the length 1.
    BitBuilder& run_and_one_clen() { return put(5, 4).put(3, 0).put(3, 0).put(3, 1).put(2, 0).put(3, 1); }
    // Valid only after run_and_one_clen, whose code "0" it uses. The run must be 20 to 531, since
    // run - 20 has to fit in 9 bits; a run of 97 is written as 77.
    BitBuilder& zero_run(std::uint32_t run) { return put(1, 0).put(9, run - 20); }
    BitBuilder& length_one() { return put(1, 1); }
    // Literal 'a' as code 0 and the match of length 3 as code 1.
    BitBuilder& a_and_match3() {
        // The 257 lengths are 97 zeros for symbols 0 to 96, a 1 for 'a' (97), 158 zeros for 98 to
        // 255, and a 1 for symbol 256, the shortest match. The count must equal 97 + 1 + 158 + 1.
        return run_and_one_clen().put(9, 257).zero_run(97).length_one().zero_run(158).length_one();
    }

    // The declared length is the caller's choice and is not checked against the stream, so a test
    // can make the two disagree. The added last byte is the final byte of the payload, not part of
    // the stream.
    Bytes payload(std::uint32_t length) const {
        Bytes p(4 + bytes_.size() + 1, 0);
        put_u32le(p.data(), length);
        std::copy(bytes_.begin(), bytes_.end(), p.begin() + 4);
        return p;
    }

private:
    Bytes bytes_;
    std::size_t bits_ = 0;
};

// Each hand-built stream differs from a valid one in one fault. The valid
// ones show that the stream builders themselves are right.
TEST(Lh5Decoder, HostileStreams) {
    // The error is a part of the expected message, so rewording a message in the decoder means
    // changing it here too.
    struct Case {
        const char* name;
        Bytes payload;
        const char* error;  // nullptr: decodes to `expected`
        Bytes expected = {};
    };
    // The bits 0, 0, 1 give 'a', 'a' and a match of length 3. With the single distance class 0 it
    // copies from distance 1, so the output is 5 bytes long, as declared.
    const Bytes two_codes = BitBuilder().block(3).a_and_match3().single_distance(0).put(3, 0b001).payload(5);
    Bytes truncated_length = two_codes;
    // Only the length field remains, one byte short of the smallest payload.
    truncated_length.resize(4);
    // Some numbers worked out: a length above 16 is written as 3 bits of 7 plus ten 1 bits, which
    // makes 17. Three codes of one bit claim 3/2 of the code space and are over-subscribed. In
    // "zero run past 510 lengths" one length is already set, so 1 + 510 passes the table's end.
    // The far distance is 256 + 43 + 1 = 300, reached after a single byte of output.
    const Case cases[] = {
        {"valid: a, a, match 3/1", two_codes, nullptr, {'a', 'a', 'a', 'a', 'a'}},
        {"valid: single forms", BitBuilder().block(2).single_literal('x').single_distance(0).payload(2), nullptr,
         {'x', 'x'}},
        {"valid: incomplete code, only its codes used",
         BitBuilder().block(2).run_and_one_clen().put(9, 98).zero_run(97).length_one().single_distance(0)
             .put(2, 0).payload(2),
         nullptr, {'a', 'a'}},
        {"payload of 4 bytes", truncated_length, "shorter than 5 bytes"},
        {"empty payload", {}, "shorter than 5 bytes"},
        {"declared length above the limit", BitBuilder().block(1).single_literal('x').single_distance(0)
                                                .payload(max_decoded_length + 1),
         "above the limit"},
        {"code count 0", BitBuilder().block(0).single_literal('x').single_distance(0).payload(1), "no codes"},
        {"over-subscribed code-length code",
         BitBuilder().block(1).put(5, 3).put(3, 1).put(3, 1).put(3, 1).put(2, 0).payload(1),
         "code-length code over-subscribed"},
        {"code-length length above 16",
         BitBuilder().block(1).put(5, 1).put(3, 7).put(10, 0x3FF).put(1, 0).payload(1), "length above 16"},
        {"20 code-length lengths", BitBuilder().block(1).put(5, 20).payload(1), "20 lengths for 19"},
        {"code-length single symbol 19", BitBuilder().block(1).put(5, 0).put(5, 19).payload(1),
         "single symbol 19 out of range"},
        {"511 literal/length lengths", BitBuilder().block(1).run_and_one_clen().put(9, 511).payload(1),
         "511 lengths for 510"},
        {"literal/length single symbol 510", BitBuilder().block(1).single_literal(510).payload(1),
         "single symbol 510 out of range"},
        {"zero run past 510 lengths",
         BitBuilder().block(1).run_and_one_clen().put(9, 510).length_one().zero_run(510).payload(1),
         "zero run of 510 past its 510 lengths"},
        {"over-subscribed literal/length code",
         BitBuilder().block(1).run_and_one_clen().put(9, 3).length_one().length_one().length_one().payload(1),
         "literal/length code over-subscribed"},
        {"code of an incomplete literal/length code",
         BitBuilder().block(2).run_and_one_clen().put(9, 98).zero_run(97).length_one().single_distance(0)
             .put(2, 0b01).payload(2),
         "invalid literal/length code"},
        {"15 distance lengths", BitBuilder().block(1).single_literal(256).put(4, 15).payload(3),
         "15 lengths for 14"},
        {"distance single symbol 14", BitBuilder().block(1).single_literal(256).single_distance(14).payload(3),
         "single symbol 14 out of range"},
        {"over-subscribed distance code",
         BitBuilder().block(1).single_literal(256).put(4, 3).put(3, 1).put(3, 1).put(3, 1).payload(3),
         "distance class code over-subscribed"},
        {"distance length above 16",
         BitBuilder().block(1).single_literal(256).put(4, 1).put(3, 7).put(10, 0x3FF).put(1, 0).payload(3),
         "length above 16"},
        {"distance before the start",
         BitBuilder().block(1).single_literal(256).single_distance(0).payload(3),
         "distance 1 reaches before the start of the output"},
        {"far distance before the start",
         BitBuilder().block(2).a_and_match3().single_distance(9).put(1, 0).put(1, 1).put(8, 43).payload(4),
         "distance 300 reaches before the start of the output"},
        {"match past the declared length",
         BitBuilder().block(3).a_and_match3().single_distance(0).put(3, 0b001).payload(4),
         "match runs past the declared length"},
        {"codes past the declared length",
         BitBuilder().block(3).single_literal('x').single_distance(0).payload(2), "codes run past the declared length"},
        {"no second block", BitBuilder().block(2).single_literal('x').single_distance(0).payload(3),
         "stream ends early"},
        {"stream ends in the code count", BitBuilder().put(8, 0).payload(1), "stream ends early"},
        {"stream ends in a code",
         BitBuilder().block(40).a_and_match3().single_distance(0).put(8, 0).payload(40), "stream ends early"},
    };
    for (const auto& c : cases) {
        if (!c.error) {
            EXPECT_EQ(decode_payload(c.payload), c.expected) << c.name;
            continue;
        }
        // Only DecodeError counts as a proper refusal; an exception of another type leaves this
        // loop and fails the whole test.
        try {
            decode_payload(c.payload);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DecodeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// The limit is inclusive: 5000 bytes pass with a limit of 5000 and are refused with 4999. The
// tracing decoder has to refuse the same payload.
TEST(Lh5Decoder, LengthLimit) {
    const Bytes input = word_text(5000, 4);
    const Bytes payload = compress(input);
    EXPECT_EQ(decode_payload(payload, 5000), input);
    EXPECT_THROW(decode_payload(payload, 4999), DecodeError);
    EXPECT_THROW(trace_payload(payload, 4999), DecodeError);
}

// A valid stream cut anywhere runs out before the data is complete.
TEST(Lh5Decoder, EveryTruncationEndsEarly) {
    const Bytes input = word_text(3000, 5);
    const Bytes payload = compress(input);
    // Leaves out the 4 length bytes and the final byte. With the final byte left in, the longest
    // cut would still hold the complete stream and decode without an error.
    const std::span<const std::uint8_t> stream(payload.data() + 4, payload.size() - 5);
    // The cuts run from an empty stream to one that lacks just its last byte. That byte still
    // holds needed bits, as the size check in the round-trip test shows.
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        // An exactly sized copy, so that a read past it would be a read past the heap block.
        const Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes out(input.size());
        try {
            decode_stream(part, out);
            ADD_FAILURE() << "cut at " << cut << ": no error";
        } catch (const DecodeError& e) {
            // The message is compared in full, so a cut that trips some other check, such as an
            // invalid code, also fails.
            EXPECT_STREQ(e.what(), "stream ends early") << "cut at " << cut;
        }
    }
}

// Debian's lhasa as the oracle: it must expand each payload, wrapped as an
// archive member with the CRC of our decoder's output, to the same bytes.
TEST(Lh5Decoder, AgreesWithLhasa) {
    ZOZO_REQUIRE_TOOL(lhasa, "lhasa");
    struct Case {
        std::string name;
        Bytes payload;
        Bytes original;  // empty when only lhasa can tell
    };
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator("/usr/share/vgabios")) {
        if (entry.path().extension() != ".bin") continue;
        Bytes image = test::read_file(entry.path());
        cases.push_back({entry.path().filename().string(), compress(image), image});
    }
    if (cases.empty()) GTEST_SKIP() << "no VGA BIOS images in /usr/share/vgabios (package vgabios)";

    // Every compressed module of the sample ROM, the logo among them.
    const Bytes rom = test::read_file(fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    int modules = 0;
    // The modules form a linked list: the word at 0x3E000 + 119 points to the first, and the first
    // word of each points to the next. The mask keeps the low 18 bits, which turns an address into
    // an offset within 256 KiB; 0xFFFE1234 becomes 0x21234. A zero offset ends the list, and the
    // cap of 100 stops the walk if the links form a loop.
    for (std::uint32_t pos = test::u32_at(rom, 0x3E000 + 119) & 0x3FFFF; pos != 0 && modules < 100;
         pos = test::u32_at(rom, pos) & 0x3FFFF) {
        ++modules;
        // Skipped modules still count towards the cap, since the cap is on links followed.
        if (rom[pos + 10] != 5) continue;
        // The packed size is stored at offset 19 and the payload itself begins at offset 27, with
        // its own length field in front.
        const std::uint32_t size = test::u32_at(rom, pos + 19);
        cases.push_back({"sample.rom module " + std::string(1, static_cast<char>(rom[pos + 8])),
                         Bytes(rom.begin() + pos + 27, rom.begin() + pos + 27 + size), {}});
    }

    test::TempDir dir;
    for (const auto& c : cases) {
        Bytes ours;
        try {
            // Our decoder has to run first, because the archive header needs the CRC of its
            // output. If it fails there is nothing to hand to lhasa, so the case ends here.
            ours = decode_payload(c.payload);
        } catch (const DecodeError& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        if (!c.original.empty()) {
            EXPECT_EQ(ours, c.original) << c.name;
        }
        // An empty string means agreement; otherwise the returned text appears in the failure
        // message.
        EXPECT_EQ(test::lhasa_check(dir, c.payload, ours), "") << c.name;
    }
}

// An LZH archive member: its method and where its data lies.
struct Member {
    std::string name;
    std::string method;
    std::size_t data = 0;
    std::size_t packed = 0;
    std::uint32_t original = 0;
};

// The members of an archive with level 0, 1 or 2 headers; just enough of the
// format to reach the data.
std::vector<Member> lzh_members(const Bytes& a) {
    std::vector<Member> members;
    std::size_t pos = 0;
    // A zero byte where a header would begin marks the end of the archive; running out of data
    // ends the loop as well.
    while (pos < a.size() && a[pos] != 0) {
        // Covers the fixed fields read below, the last of them the name length at offset 21.
        if (pos + 24 > a.size()) throw std::runtime_error("archive header cut short");
        Member m;
        // Five characters such as "-lh5-", dashes included.
        m.method.assign(a.begin() + pos + 2, a.begin() + pos + 7);
        std::size_t packed = get_u32le(&a[pos + 7]);
        m.original = get_u32le(&a[pos + 11]);
        const int level = a[pos + 20];
        std::size_t data = 0;
        if (level == 0 || level == 1) {
            m.name.assign(a.begin() + pos + 22, a.begin() + pos + 22 + a[pos + 21]);
            // The first byte of a level 0 or 1 header leaves out itself and the checksum byte
            // after it, hence the 2.
            data = pos + 2 + a[pos];
            if (level == 1) {
                // Extended headers follow the base header; the packed size counts them.
                for (std::size_t next = get_u16le(&a[data - 2]); next != 0; next = get_u16le(&a[data - 2])) {
                    // The last two bytes of each header give the size of the next, so the read at
                    // data - 2 finds the following link after every step. If the base header ends
                    // at 27 and the word at 25 is 5, the data moves to 32, the packed size drops
                    // by 5, and the next link is read at 30. A size of zero ends the chain.
                    data += next;
                    packed -= next;
                    if (data > a.size()) throw std::runtime_error("extended header cut short");
                }
            }
        } else if (level == 2) {
            // A level 2 header starts with its total size in 16 bits, extended headers included,
            // so the data follows directly. The name is left empty here, as it is stored in an
            // extended header.
            data = pos + get_u16le(&a[pos]);
        } else {
            throw std::runtime_error("header level " + std::to_string(level));
        }
        if (data + packed > a.size()) throw std::runtime_error("member data cut short");
        m.data = data;
        m.packed = packed;
        members.push_back(m);
        // The next member's header follows directly after this member's data.
        pos = data + packed;
    }
    return members;
}

// jlha, an independent -lh5- encoder, writes the streams; ours must expand
// them to the files.
TEST(Lh5Decoder, DecodesStreamsOfAnotherEncoder) {
    ZOZO_REQUIRE_TOOL(jlha, "jlha");
    test::TempDir dir;
    struct File {
        std::string name;
        Bytes bytes;
    };
    const File files[] = {
        {"text.txt", word_text(200000, 6)},
        {"letters.txt", random_letters(50000, 7)},
        {"zeros.bin", Bytes(70000, 0)},
        {"periodic.bin", periodic_runs()},
        {"vgabios.bin", file_bytes("/usr/share/vgabios/vgabios.bin")},
        {"ls", file_bytes("/usr/bin/ls")},
    };
    std::vector<std::string> args = {"aqo5", "out.lzh"};
    for (const auto& f : files) {
        // An empty file would compare equal without testing anything, so a missing input stops the
        // test.
        ASSERT_FALSE(f.bytes.empty()) << f.name << ": input file missing";
        test::write_file(dir / f.name, f.bytes);
        // The names are relative, which works because jlha is run inside the temporary directory.
        args.push_back(f.name);
    }
    const auto made = test::run_process(jlha, args, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

    const Bytes archive = test::read_file(dir / "out.lzh");
    const std::vector<Member> members = lzh_members(archive);
    // Members are matched to files by position, so the archive has to hold all of them in the
    // order of the arguments.
    ASSERT_EQ(members.size(), std::size(files));
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        const File& f = files[i];
        EXPECT_EQ(m.method, "-lh5-") << f.name;
        // Checked before the output is allocated, so a wrong size in the archive can't set the
        // size of the buffer.
        ASSERT_EQ(m.original, f.bytes.size()) << f.name;
        Bytes out(m.original);
        try {
            // An archive member holds the bare stream, without the length field or final byte of a
            // payload, so its data goes straight to decode_stream and the output size comes from
            // the header.
            decode_stream(std::span(archive).subspan(m.data, m.packed), out);
        } catch (const DecodeError& e) {
            ADD_FAILURE() << f.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(out, f.bytes) << f.name;
    }
}

}  // namespace
}  // namespace zozo::lh5
