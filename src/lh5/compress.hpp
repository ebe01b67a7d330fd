#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zozo::lh5 {

// The data to compress, read from its start.
struct ByteSource {
    virtual ~ByteSource() = default;
    // The number of bytes the source holds: the uncompressed length.
    virtual std::uint32_t length() const = 0;
    // Reads up to n bytes; 0 means the source is exhausted.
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

// The compressor's own fatal errors, "Out of memory." (CompressorOutOfMemory)
// and "PutDword failed". The command line prints "PutDword failed" on
// standard error as "\n<message>\n", exit status 1, and reports running out
// of memory as every other allocation failure.
class CompressorError : public std::exception {
public:
    explicit CompressorError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// "Out of memory.": the working storage could not be obtained.
class CompressorOutOfMemory : public CompressorError {
public:
    CompressorOutOfMemory() : CompressorError("Out of memory.") {}
};

// Bytes of the block buffer that collects codes between two block headers.
inline constexpr std::size_t default_block_buffer_size = 16384;

namespace detail {
template <class ChildIndex>
class BasicEncoder;
struct MixedChildIndex;
}  // namespace detail

// The -lh5- compressor with its working storage (about 214 KB), which is
// obtained on the first compress() and kept for later ones.
class Compressor {
public:
    explicit Compressor(std::size_t block_buffer_size = default_block_buffer_size);
    ~Compressor();
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // Writes the whole source as a compressed payload: the uncompressed
    // length (4 bytes, little-endian), the -lh5- bit stream, then one 0x00
    // byte. Throws CompressorError("PutDword failed") when the length cannot
    // be written, CompressorError("Out of memory.") when the working storage
    // cannot be obtained, and SinkError for any later failed write.
    void compress(ByteSource& source, ByteSink& sink);

    // The block buffer in use (it shrinks when memory is short); 0 before the
    // first compress().
    std::size_t block_buffer_size() const;

private:
    std::size_t wanted_block_buffer_;
    std::unique_ptr<detail::BasicEncoder<detail::MixedChildIndex>> encoder_;
};

// A source over a byte vector (kept by reference).
class MemorySource : public ByteSource {
public:
    explicit MemorySource(const std::vector<std::uint8_t>& data) : data_(data) {}
    std::uint32_t length() const override { return static_cast<std::uint32_t>(data_.size()); }
    std::size_t read(std::uint8_t* dest, std::size_t n) override;

private:
    const std::vector<std::uint8_t>& data_;
    std::size_t pos_ = 0;
};

// A sink that appends to a byte vector.
class VectorSink : public ByteSink {
public:
    VectorSink() = default;
    bool write(const std::uint8_t* src, std::size_t n) override;
    std::vector<std::uint8_t> bytes;
};

}  // namespace zozo::lh5
