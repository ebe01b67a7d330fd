#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_io.hpp"

namespace zozo::lh5 {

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

    // Writes the whole source (less than 4 GiB) as a compressed payload: the
    // uncompressed length (4 bytes, little-endian), the -lh5- bit stream,
    // then one 0x00 byte. Throws CompressorError("PutDword failed") when the
    // length cannot be written, CompressorError("Out of memory.") when the
    // working storage cannot be obtained; a later failed write is the sink's
    // own failure, a failed read the source's.
    void compress(ByteSource& source, ByteSink& sink);

    // The block buffer in use (it shrinks when memory is short); 0 before the
    // first compress().
    std::size_t block_buffer_size() const;

private:
    std::size_t wanted_block_buffer_;
    std::unique_ptr<detail::BasicEncoder<detail::MixedChildIndex>> encoder_;
};

}  // namespace zozo::lh5
