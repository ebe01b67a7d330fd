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

const std::uint8_t* ImageReader::filled(std::uint8_t value) {
    if (!filled_) filled_.reset(new std::unique_ptr<std::uint8_t[]>[256]);
    std::unique_ptr<std::uint8_t[]>& bytes = filled_[value];
    if (!bytes) {
        bytes.reset(new std::uint8_t[block_size]);
        std::memset(bytes.get(), value, block_size);
    }
    return bytes.get();
}

ImageReader::Block& ImageReader::load(std::uint32_t index) {
    Block& b = blocks_[index];
    if (b.bytes) return b;
    const std::uint32_t length = block_length(index);
    // Not zero-filled: every byte used is read from the source first. A block
    // of one repeated byte gives its memory to the next block read.
    std::unique_ptr<std::uint8_t[]> data = spare_ ? std::move(spare_) : std::unique_ptr<std::uint8_t[]>(new std::uint8_t[block_size]);
    read_source(std::uint64_t{index} * block_size, data.get(), length);
    if (length > 0 && std::memcmp(data.get(), data.get() + 1, length - 1) == 0) {
        b.bytes = filled(data[0]);
        spare_ = std::move(data);
    } else {
        b.own = std::move(data);
        b.bytes = b.own.get();
        held_ += length;
    }
    b.length = length;
    return b;
}

const std::uint8_t* ImageReader::block(std::uint32_t index, std::uint32_t& length) {
    if (index >= blocks_.size()) fail();
    Block& b = load(index);
    length = b.length;
    return b.bytes;
}

void ImageReader::done_with(std::uint32_t index) {
    if (index >= blocks_.size() || !blocks_[index].own || held_ <= keep_limit) return;
    held_ -= blocks_[index].length;
    blocks_[index] = Block{};
}

void ImageReader::read(std::uint64_t pos, std::uint8_t* dest, std::size_t count, ReadPart part) {
    if (pos > size_ || count > size_ - pos) fail_past_end(part);
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const Block& b = load(index);
        const std::size_t take = std::min<std::size_t>(count, b.length - offset);
        std::memcpy(dest, b.bytes + offset, take);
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
        if (blocks_[index].bytes) {
            std::memcpy(dest, blocks_[index].bytes + offset, take);
        } else {
            // The blocks that follow and are not held either go in the same read.
            for (std::uint32_t next = index + 1; take < count && !blocks_[next].bytes; ++next)
                take += std::min<std::size_t>(count - take, block_length(next));
            read_source(pos, dest, take);
        }
        dest += take;
        pos += take;
        count -= take;
    }
}

std::optional<std::uint64_t> ImageReader::first_difference(std::uint64_t pos, const std::uint8_t* bytes,
                                                           std::size_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const std::size_t take = std::min<std::size_t>(count, block_length(index) - offset);
        const std::uint8_t* mine = blocks_[index].bytes ? blocks_[index].bytes + offset : nullptr;
        if (!mine) {
            if (!scratch_) scratch_.reset(new std::uint8_t[block_size]);
            read_source(pos, scratch_.get(), take);
            mine = scratch_.get();
        }
        if (std::memcmp(mine, bytes, take) != 0)
            return pos + static_cast<std::uint64_t>(std::mismatch(mine, mine + take, bytes).first - mine);
        bytes += take;
        pos += take;
        count -= take;
    }
    return std::nullopt;
}

void ImageReader::copy_to(ByteSink& sink, std::uint64_t pos, std::uint64_t count) {
    if (pos > size_ || count > size_ - pos) fail();
    if (count > 0 && sink.write_from(source_, pos, count)) return;
    while (count > 0) {
        const auto index = static_cast<std::uint32_t>(pos / block_size);
        const auto offset = static_cast<std::uint32_t>(pos % block_size);
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, block_length(index) - offset));
        if (blocks_[index].bytes) {
            sink.write(blocks_[index].bytes + offset, take);
        } else {
            if (!scratch_) scratch_.reset(new std::uint8_t[block_size]);
            read_source(pos, scratch_.get(), take);
            sink.write(scratch_.get(), take);
        }
        pos += take;
        count -= take;
    }
}

}  // namespace zozo
