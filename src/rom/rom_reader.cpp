/*
 * Gives random access to a ROM stream through blocks that are loaded on first use and kept until
 * released. Every access goes through load(), which does not test its index, so the public methods
 * check their range first.
 */
#include "rom/rom_reader.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/failure.hpp"
#include "platform/checked_io.hpp"

namespace zozo::rom {

// Rounded up, so a partial last block gets an entry too.
RomReader::RomReader(platform::Stream& rom, std::uint32_t rom_size)
    : rom_(rom), size_(rom_size), blocks_((std::uint64_t{rom_size} + block_size - 1) / block_size) {}

void RomReader::fail() const { throw Failure::file(rom_.name()); }

RomReader::Block& RomReader::load(std::uint32_t index) {
    Block& b = blocks_[index];
    if (b.data) return b;
    const std::uint64_t start = std::uint64_t{index} * block_size;
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(block_size, size_ - start));
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[block_size]);
    if (!data) throw Failure("Memory allocation error", ExitCode::Memory);
    platform::checked_seek(rom_, start);
    if (rom_.read(data.get(), length) != length) fail();
    // Stored only after a complete read, so a failed load leaves the entry empty.
    b.data = std::move(data);
    b.length = length;
    return b;
}

const std::uint8_t* RomReader::block(std::uint32_t index, std::uint32_t& length) {
    if (index >= blocks_.size()) fail();
    Block& b = load(index);
    length = b.length;
    return b.data.get();
}

// Frees the block's memory, so pointers that block() gave out for it become invalid; a later
// access loads it again.
void RomReader::release(std::uint32_t index) {
    if (index < blocks_.size()) blocks_[index] = Block{};
}

void RomReader::read(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    // Written as a subtraction so that a huge `count` cannot wrap the sum.
    if (pos > size_ || count > size_ - pos) fail();
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const Block& b = load(index);
        // A read across a boundary is split: one that starts 2 bytes before a block's end and
        // wants 5 takes 2, then 3.
        const std::size_t take = std::min<std::size_t>(count, b.length - offset);
        std::memcpy(dest, b.data.get() + offset, take);
        dest += take;
        pos += take;
        count -= take;
    }
}

void RomReader::require(std::uint64_t pos, std::uint64_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    // With a zero count, `pos + count - 1` would name the byte before `pos`, or wrap at 0.
    if (count == 0) return;
    const auto first = static_cast<std::uint32_t>(pos / block_size);
    const auto last = static_cast<std::uint32_t>((pos + count - 1) / block_size);
    for (std::uint32_t i = first; i <= last; ++i) load(i);
}

}  // namespace zozo::rom
