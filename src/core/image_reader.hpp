#pragma once

// The cache a ROM image (or any input looked at in several places) is read
// through: blocks of 64 KiB that stay in memory once read (up to a limit), so
// that a chain walk that jumps around a large image, a backward walk over
// descriptors and the check of a written image against the image it was made
// from cost no more than one pass over the source. A block of one repeated
// byte (erased flash) is kept as that byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
    // The blocks a scan has passed over are kept while no more than this many
    // bytes are held.
    static constexpr std::uint64_t keep_limit = 64u << 20;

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
    // The caller has passed over block `index`: it is kept for a later look
    // at the same bytes unless the blocks held exceed keep_limit, when its
    // memory is given back (a later access then reads it again).
    void done_with(std::uint32_t index);
    std::uint32_t block_count() const { return static_cast<std::uint32_t>(blocks_.size()); }

    // Like read(), but blocks that are not held are read without being kept:
    // for passes over a whole image.
    void read_through(std::uint64_t pos, std::uint8_t* dest, std::size_t count);

    // The position of the first of the `count` bytes from `pos` that differs
    // from `bytes`; nullopt when all are equal. Compared in place where the
    // blocks are held, the others read through.
    std::optional<std::uint64_t> first_difference(std::uint64_t pos, const std::uint8_t* bytes, std::size_t count);

    // Writes `count` bytes from `pos` to `sink`: inside the system where the
    // sink can take them so, else from the blocks that are held and through
    // memory for the others.
    void copy_to(ByteSink& sink, std::uint64_t pos, std::uint64_t count);

    [[noreturn]] void fail() const;
    // The failure of a read past the size, naming what was being read.
    [[noreturn]] void fail_past_end(ReadPart part) const;

private:
    struct Block {
        const std::uint8_t* bytes = nullptr;  // null while not held
        std::unique_ptr<std::uint8_t[]> own;  // unless it is one repeated byte
        std::uint32_t length = 0;
    };

    Block& load(std::uint32_t index);
    // A block's worth of `value`, shared by the blocks of that one byte.
    const std::uint8_t* filled(std::uint8_t value);
    std::uint32_t block_length(std::uint32_t index) const;
    // Reads `count` bytes the source must hold.
    void read_source(std::uint64_t pos, std::uint8_t* dest, std::size_t count);

    ByteSource& source_;
    std::uint32_t size_;
    std::vector<Block> blocks_;
    std::uint64_t held_ = 0;  // bytes of the blocks held in memory of their own
    std::unique_ptr<std::uint8_t[]> scratch_;  // for bytes read through
    std::unique_ptr<std::uint8_t[]> spare_;    // for the next block loaded
    std::unique_ptr<std::unique_ptr<std::uint8_t[]>[]> filled_;
};

}  // namespace zozo
