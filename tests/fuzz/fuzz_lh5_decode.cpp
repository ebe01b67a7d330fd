// The LH5 decoder on arbitrary bytes. The input is taken as a payload, and
// its bytes from offset 4 on as a bare stream decoded into an output whose
// length comes from the declared length (at most 128 KiB). Each decode must
// return the length asked for or throw DecodeError; the sanitizers catch any
// read past the input (an exactly sized heap copy) or write past the output.
// Decoding with the token trace must give the same bytes or the same error.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "lh5/decoder.hpp"
#include "support/lh5_trace.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;

constexpr std::uint32_t payload_cap = 1u << 20;
constexpr std::uint32_t stream_cap = 1u << 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const std::span<const std::uint8_t> input(copy.get(), size);

    bool decoded = false;
    std::string error;
    Bytes bytes;
    try {
        bytes = lh5::decode_payload(input, payload_cap);
        decoded = true;
        check(bytes.size() == fuzz::le32(data), "decoded length differs from the declared length");
    } catch (const lh5::DecodeError& e) {
        error = e.what();
        check(!error.empty(), "decode error without a message");
    }
    try {
        const test::Trace trace = test::trace_payload(input, payload_cap);
        check(decoded, "the trace decodes what the fast path refuses");
        check(trace.bytes == bytes, "the trace decodes to other bytes");
        std::size_t covered = 0;
        for (const test::Token& t : trace.tokens) covered += t.is_match() ? t.length : 1;
        check(covered == bytes.size(), "the tokens do not cover the data");
    } catch (const lh5::DecodeError& e) {
        check(!decoded, "the fast path decodes what the trace refuses");
        check(error == e.what(), "the trace fails with another error");
    }

    if (size >= 4) {
        const std::size_t length = fuzz::le32(data) % stream_cap;
        const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[length]);
        try {
            lh5::decode_stream(input.subspan(4), std::span(out.get(), length));
        } catch (const lh5::DecodeError&) {
        }
    }
    return 0;
}
