/*
 * Serves ranges of an image from blocks held in memory and passes bytes on to a sink. Positions
 * split into a block index and an offset; read, require and block go through load, which keeps
 * what it fetches, while read_through and copy_to use held blocks but add none. Ranges are checked
 * against the size before a block is touched, which keeps the indexes inside the block table. A
 * short count from the source is turned into a failure.
 */
#include "core/image.hpp"

#include <algorithm>
#include <cstring>

#include "core/bytes.hpp"
#include "core/failure.hpp"

namespace zozo {

std::size_t MemoryImage::read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    // Also covers an empty image, and keeps the subtraction below from wrapping.
    if (pos >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(pos));
    std::memcpy(dest, bytes_.data() + pos, n);
    return n;
}

void fill_sink(ImageSink& sink, std::uint8_t value, std::uint64_t count) {
    // One block is reused for the whole fill: a count of 150000 goes out as 65536, 65536 and 18928
    // bytes.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(count, ImageReader::block_size)),
                                    value);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        sink.write(block.data(), n);
        count -= n;
    }
}

// The block count rounds up, so 65537 bytes need two blocks and an empty image none; the 64-bit
// sum cannot overflow for sizes near 4 GiB.
ImageReader::ImageReader(ImageSource& source, std::uint32_t size)
    : source_(source), size_(size), blocks_((std::uint64_t{size} + block_size - 1) / block_size) {}

void ImageReader::fail() const { throw Failure::file(source_.name()); }

void ImageReader::fail_past_end(ReadPart part) const {
    if (!part.label) fail();
    throw Failure::file(source_.name(),
                        std::string(part.label) + " at " + hex_position(part.at) + " runs past the end of the file");
}

// Needs an index inside the table, or the subtraction wraps. With a size of 70000, block 1 is 4464
// bytes long.
std::uint32_t ImageReader::block_length(std::uint32_t index) const {
    const std::uint64_t start = std::uint64_t{index} * block_size;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(block_size, size_ - start));
}

ImageReader::Block& ImageReader::load(std::uint32_t index) {
    Block& b = blocks_[index];
    if (b.data) return b;
    const std::uint32_t length = block_length(index);
    // Not zero-filled: every byte used is read from the source first.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[block_size]);
    if (source_.read_at(std::uint64_t{index} * block_size, data.get(), length) != length) fail();
    // Stored only after a complete read, so a failed one leaves the block not held.
    b.data = std::move(data);
    b.length = length;
    return b;
}

const std::uint8_t* ImageReader::block(std::uint32_t index, std::uint32_t& length) {
    if (index >= blocks_.size()) fail();
    Block& b = load(index);
    length = b.length;
    return b.data.get();
}

// Pointers obtained from block() for this index dangle afterwards.
void ImageReader::release(std::uint32_t index) {
    if (index < blocks_.size()) blocks_[index] = Block{};
}

void ImageReader::read(std::uint64_t pos, std::uint8_t* dest, std::size_t count, ReadPart part) {
    // Written as a subtraction because pos + count could overflow; an empty read exactly at the
    // end passes.
    if (pos > size_ || count > size_ - pos) fail_past_end(part);
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const Block& b = load(index);
        // Ten bytes at 65530 take 6 from block 0, then 4 from block 1.
        const std::size_t take = std::min<std::size_t>(count, b.length - offset);
        std::memcpy(dest, b.data.get() + offset, take);
        dest += take;
        pos += take;
        count -= take;
    }
}

void ImageReader::require(std::uint64_t pos, std::uint64_t count, ReadPart part) {
    if (pos > size_ || count > size_ - pos) fail_past_end(part);
    // Without this, pos + count - 1 would wrap at position 0.
    if (count == 0) return;
    const auto first = static_cast<std::uint32_t>(pos / block_size);
    const auto last = static_cast<std::uint32_t>((pos + count - 1) / block_size);
    for (std::uint32_t i = first; i <= last; ++i) load(i);
}

void ImageReader::read_through(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        // Starts as the rest of this block and may grow below; while it is less than count, the
        // range check guarantees that a next block exists.
        std::size_t take = std::min<std::size_t>(count, block_length(index) - offset);
        if (blocks_[index].data) {
            std::memcpy(dest, blocks_[index].data.get() + offset, take);
        } else {
            // The blocks that follow and are not held either go in the same read.
            for (std::uint32_t next = index + 1; take < count && !blocks_[next].data; ++next)
                take += std::min<std::size_t>(count - take, block_length(next));
            if (source_.read_at(pos, dest, take) != take) fail();
        }
        dest += take;
        pos += take;
        count -= take;
    }
}

void ImageReader::copy_to(ImageSink& sink, std::uint64_t pos, std::uint64_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    // The source may do the whole copy itself; otherwise the loop goes block by block.
    if (count > 0 && source_.copy_range_to(sink, pos, count)) return;
    std::unique_ptr<std::uint8_t[]> scratch;
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, block_length(index) - offset));
        if (blocks_[index].data) {
            sink.write(blocks_[index].data.get() + offset, take);
        } else {
            // Allocated at the first block not held, then reused; take never exceeds one block, so
            // it fits.
            if (!scratch) scratch.reset(new std::uint8_t[block_size]);
            if (source_.read_at(pos, scratch.get(), take) != take) fail();
            sink.write(scratch.get(), take);
        }
        pos += take;
        count -= take;
    }
}

}  // namespace zozo
