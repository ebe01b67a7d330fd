#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.hpp"

namespace zozo::rom {

// Random access to the first `rom_size` bytes of a ROM stream through blocks
// of 64 KiB, each read from the file at most once while it is held. A chain
// walk that jumps around a large image, or checks the same stored payload
// again and again, then costs no more than one pass over the file.
// Every access beyond what the file yields is the ROM file's "File I/O error".
class RomReader {
public:
    static constexpr std::uint32_t block_size = 1u << 16;

    RomReader(platform::Stream& rom, std::uint32_t rom_size);

    std::uint32_t size() const { return size_; }

    // Copies `count` bytes at `pos`.
    void read(std::uint64_t pos, std::uint8_t* dest, std::size_t count);
    // Makes sure that the `count` bytes at `pos` can be read.
    void require(std::uint64_t pos, std::uint64_t count);

    // The bytes of block `index` (index * block_size on, at most block_size
    // of them, none past rom_size); the block is read when it is not held.
    // A block cut short by the end of the file is the file error.
    const std::uint8_t* block(std::uint32_t index, std::uint32_t& length);
    // Gives a block's memory back; a later access reads it again.
    void release(std::uint32_t index);

    std::uint32_t block_count() const { return static_cast<std::uint32_t>(blocks_.size()); }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t length = 0;
    };

    Block& load(std::uint32_t index);
    [[noreturn]] void fail() const;

    platform::Stream& rom_;
    std::uint32_t size_;
    std::vector<Block> blocks_;
};

}  // namespace zozo::rom
