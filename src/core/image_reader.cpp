#include "core/image_reader.hpp"

#include <algorithm>
#include <cstring>

#include "core/error.hpp"

namespace zozo {

ImageReader::ImageReader(ByteSource& source) : ImageReader(source, static_cast<std::uint32_t>(source.size())) {}

ImageReader::ImageReader(ByteSource& source, std::uint32_t size)
    : source_(source), size_(size), blocks_((std::uint64_t{size} + block_size - 1) / block_size) {}

void ImageReader::fail() const { throw FileError(source_.name()); }

void ImageReader::fail_past_end(ReadPart part) const {
    if (!part.label) fail();
    throw FileError(source_.name(), part);
}

std::uint32_t ImageReader::block_length(std::uint32_t index) const {
    const std::uint64_t start = std::uint64_t{index} * block_size;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(block_size, size_ - start));
}

void ImageReader::read_source(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    if (read_fully(source_, pos, dest, count) != count) fail();
}

ImageReader::Block& ImageReader::load(std::uint32_t index) {
    Block& b = blocks_[index];
    if (b.data) return b;
    const std::uint32_t length = block_length(index);
    // Not zero-filled: every byte used is read from the source first.
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[block_size]);
    read_source(std::uint64_t{index} * block_size, data.get(), length);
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

void ImageReader::release(std::uint32_t index) {
    if (index < blocks_.size()) blocks_[index] = Block{};
}

void ImageReader::read(std::uint64_t pos, std::uint8_t* dest, std::size_t count, ReadPart part) {
    if (pos > size_ || count > size_ - pos) fail_past_end(part);
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const Block& b = load(index);
        const std::size_t take = std::min<std::size_t>(count, b.length - offset);
        std::memcpy(dest, b.data.get() + offset, take);
        dest += take;
        pos += take;
        count -= take;
    }
}

void ImageReader::require(std::uint64_t pos, std::uint64_t count, ReadPart part) {
    if (pos > size_ || count > size_ - pos) fail_past_end(part);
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
        std::size_t take = std::min<std::size_t>(count, block_length(index) - offset);
        if (blocks_[index].data) {
            std::memcpy(dest, blocks_[index].data.get() + offset, take);
        } else {
            // The blocks that follow and are not held either go in the same read.
            for (std::uint32_t next = index + 1; take < count && !blocks_[next].data; ++next)
                take += std::min<std::size_t>(count - take, block_length(next));
            read_source(pos, dest, take);
        }
        dest += take;
        pos += take;
        count -= take;
    }
}

void ImageReader::copy_to(ByteSink& sink, std::uint64_t pos, std::uint64_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    if (count > 0 && sink.write_from(source_, pos, count)) return;
    std::unique_ptr<std::uint8_t[]> scratch;
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, block_length(index) - offset));
        if (blocks_[index].data) {
            sink.write(blocks_[index].data.get() + offset, take);
        } else {
            if (!scratch) scratch.reset(new std::uint8_t[block_size]);
            read_source(pos, scratch.get(), take);
            sink.write(scratch.get(), take);
        }
        pos += take;
        count -= take;
    }
}

}  // namespace zozo
