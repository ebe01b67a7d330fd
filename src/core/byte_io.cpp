#include "core/byte_io.hpp"

#include <algorithm>
#include <cstring>

namespace zozo {

std::size_t MemorySource::read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    if (pos >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(pos));
    std::memcpy(dest, bytes_.data() + pos, n);
    return n;
}

void VectorSink::write(const std::uint8_t* data, std::size_t count) { bytes.insert(bytes.end(), data, data + count); }

std::size_t read_fully(ByteSource& source, std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t got = source.read_at(pos + done, dest + done, count - done);
        if (got == 0) break;
        done += got;
    }
    return done;
}

void fill_sink(ByteSink& sink, std::uint8_t value, std::uint64_t count) {
    constexpr std::uint64_t piece = 1u << 16;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, piece)), value);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        sink.write(block.data(), n);
        count -= n;
    }
}

}  // namespace zozo
