// The LH5 encoder on arbitrary data: every payload must carry the data's
// length, end in 0x00 right behind its stream and decode to exactly the
// data; a source that delivers its bytes in small pieces must give the same
// payload.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "lh5/compress.hpp"
#include "lh5/decoder.hpp"
#include "support/lh5_trace.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;

// Delivers at most `piece` bytes per read.
class PieceSource : public ByteSource {
public:
    PieceSource(const Bytes& data, std::size_t piece) : data_(data), piece_(piece) {}
    std::uint64_t size() const override { return data_.size(); }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t n) override {
        if (pos >= data_.size()) return 0;
        const std::size_t k = std::min({n, piece_, data_.size() - static_cast<std::size_t>(pos)});
        std::copy(data_.begin() + static_cast<std::ptrdiff_t>(pos),
                  data_.begin() + static_cast<std::ptrdiff_t>(pos + k), dest);
        return k;
    }
    const std::string& name() const override { return name_; }

private:
    const Bytes& data_;
    std::size_t piece_;
    std::string name_ = "pieces";
};

Bytes compress(ByteSource& source) {
    static lh5::Compressor compressor;
    VectorSink sink;
    compressor.compress(source, sink);
    return std::move(sink.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const Bytes input(data + 1, data + size);

    MemorySource source(input, "data");
    const Bytes payload = compress(source);
    check(payload.size() >= 6, "payload shorter than its length, one stream byte and the final byte");
    check(fuzz::le32(payload.data()) == input.size(), "length field differs from the data's length");
    check(payload.back() == 0x00, "payload does not end in 0x00");
    test::Trace decoded;
    try {
        decoded = test::trace_payload(payload);
    } catch (const std::exception& e) {
        fuzz::fail(std::string("payload does not decode: ") + e.what());
    }
    check(decoded.bytes == input, "payload decodes to other bytes than the data");
    check(input.empty() || payload.size() == 4 + (decoded.stream_bits + 7) / 8 + 1,
          "stream does not end right before the final byte");

    if (mode != 0) {
        PieceSource pieces(input, 1 + std::size_t{mode} * 37);
        check(compress(pieces) == payload, "reading in pieces gives another payload");
    }
    return 0;
}
