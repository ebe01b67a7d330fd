#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zozo::lh5 {

// The data to compress.
struct ByteSource {
    virtual ~ByteSource() = default;
    // Positions the source at its end and returns that position (the uncompressed length).
    virtual std::uint32_t length() = 0;
    // Back to offset 0.
    virtual void rewind() = 0;
    // Reads up to n bytes; 0 means the source is exhausted (a read error counts as the end).
    virtual std::size_t read(std::uint8_t* dest, std::size_t n) = 0;
};

// Where the compressed payload goes.
struct ByteSink {
    virtual ~ByteSink() = default;
    // Returns false on a failed or short write.
    virtual bool write(const std::uint8_t* src, std::size_t n) = 0;
};

// A byte of the stream after the length field could not be written.
class SinkError : public std::runtime_error {
public:
    SinkError() : std::runtime_error("compressed stream write failed") {}
};

// Writes the whole source as a compressed payload: the uncompressed length
// (4 bytes, little-endian), the -lh5- bit stream, then one 0x00 byte.
// Throws zozo::CompressorError("PutDword failed") when the length cannot be
// written, zozo::CompressorError("Out of memory.") when the working storage
// cannot be obtained, and SinkError for any later failed write.
// The working storage is allocated on the first call and kept for later ones.
void compress_payload(ByteSource& source, ByteSink& sink);

// A source over a byte vector (kept by reference).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& data) : data_(data) {}
    std::uint32_t length() override {
        pos_ = data_.size();
        return static_cast<std::uint32_t>(data_.size());
    }
    void rewind() override { pos_ = 0; }
    std::size_t read(std::uint8_t* dest, std::size_t n) override;

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t pos_ = 0;
};

// A sink that appends to a byte vector.
class VectorSink : public ByteSink {
public:
    VectorSink() = default;
    bool write(const std::uint8_t* src, std::size_t n) override {
        bytes.insert(bytes.end(), src, src + n);
        return true;
    }
    std::vector<std::uint8_t> bytes;
};

}  // namespace zozo::lh5
