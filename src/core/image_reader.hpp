#pragma once

// The cache a ROM image (or any input looked at in several places) is read
// through: blocks of 64 KiB that stay in memory once read, so that a chain
// walk that jumps around a large image, a backward walk over descriptors and
// the check of a written image cost no more than one pass over the source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_io.hpp"
#include "core/error.hpp"

namespace zozo {

// The first `size` bytes of a source (by default all of them). Every access
// past the size, or to bytes the source no longer yields, is the source's
// file error.
class ImageReader {
public:
    static constexpr std::uint32_t block_size = 1u << 16;

    explicit ImageReader(ByteSource& source);
    ImageReader(ByteSource& source, std::uint32_t size);

    std::uint32_t size() const { return size_; }
    const std::string& name() const { return source_.name(); }
    ByteSource& source() { return source_; }

    // Copies `count` bytes at `pos`. Bytes past the size are the source's
    // file error, with a detail naming `part` when it is given.
    void read(std::uint64_t pos, std::uint8_t* dest, std::size_t count, ReadPart part = {});
    // Makes sure that the `count` bytes at `pos` can be read.
    void require(std::uint64_t pos, std::uint64_t count, ReadPart part = {});

    // The bytes of block `index` (index * block_size on, at most block_size
    // of them, none past the size); the block is read when it is not held.
    const std::uint8_t* block(std::uint32_t index, std::uint32_t& length);
    // Gives a block's memory back; a later access reads it again.
    void release(std::uint32_t index);
    std::uint32_t block_count() const { return static_cast<std::uint32_t>(blocks_.size()); }

    // Like read(), but blocks that are not held are read without being kept:
    // for passes over a whole image.
    void read_through(std::uint64_t pos, std::uint8_t* dest, std::size_t count);

    // Writes `count` bytes from `pos` to `sink`: inside the system where the
    // sink can take them so, else from the blocks that are held and through
    // memory for the others.
    void copy_to(ByteSink& sink, std::uint64_t pos, std::uint64_t count);

    [[noreturn]] void fail() const;
    // The failure of a read past the size, naming what was being read.
    [[noreturn]] void fail_past_end(ReadPart part) const;

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t length = 0;
    };

    Block& load(std::uint32_t index);
    std::uint32_t block_length(std::uint32_t index) const;
    // Reads `count` bytes the source must hold.
    void read_source(std::uint64_t pos, std::uint8_t* dest, std::size_t count);

    ByteSource& source_;
    std::uint32_t size_;
    std::vector<Block> blocks_;
};

}  // namespace zozo
