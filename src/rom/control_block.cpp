#include "rom/control_block.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zozo::rom {

namespace {

constexpr std::size_t signature_size = SystemControlBlock::signature.size();

}  // namespace

std::optional<std::uint32_t> find_signature(ImageReader& rom, std::uint64_t from) {
    const std::uint8_t* sig = SystemControlBlock::signature.data();
    std::uint64_t pos = from;
    while (pos < rom.size()) {
        const auto index = static_cast<std::uint32_t>(pos / ImageReader::block_size);
        std::uint32_t length = 0;
        const std::uint8_t* data = rom.block(index, length);
        const std::uint64_t start = std::uint64_t{index} * ImageReader::block_size;

        // Signatures that lie wholly inside this block. Only a "Z" can end
        // one, and none of the five bytes before it is a "Z": after a "Z" that
        // ends no signature the next candidate ends six bytes further on.
        std::size_t i = static_cast<std::size_t>(pos - start);
        while (i + signature_size <= length) {
            const void* z = std::memchr(data + i + signature_size - 1, sig[signature_size - 1],
                                        length - (i + signature_size - 1));
            if (!z) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data) - (signature_size - 1);
            if (std::memcmp(data + i, sig, signature_size - 1) == 0) return static_cast<std::uint32_t>(start + i);
            i += signature_size;
        }
        // A "B" in the last five bytes of the block is followed by bytes of the
        // next block, or by the end of the file, which is a failed read.
        const std::size_t tail = std::max<std::size_t>(static_cast<std::size_t>(pos - start),
                                                       length >= signature_size - 1 ? length - (signature_size - 1) : 0);
        for (std::size_t p = tail; p < length; ++p) {
            if (data[p] != sig[0]) continue;
            std::uint8_t rest[signature_size - 1];
            rom.read(start + p + 1, rest, sizeof rest, {"the control block", start + p});
            if (std::memcmp(rest, sig + 1, sizeof rest) == 0) return static_cast<std::uint32_t>(start + p);
        }
        rom.done_with(index);
        pos = start + length;
    }
    return std::nullopt;
}

std::optional<ControlBlockAt> find_control_block(const Image& rom) {
    // The first control block whose pointer maps to a non-zero offset starts
    // the chain; the search goes on behind a block with a zero pointer.
    ImageReader& reader = rom.bytes();
    std::uint64_t from = 0;
    while (auto found = find_signature(reader, from)) {
        std::uint8_t block[SystemControlBlock::size];
        reader.read(*found, block, sizeof block, {"the control block", *found});
        const SystemControlBlock decoded = SystemControlBlock::decode(block);
        if (rom.offset_of(decoded.first_module) != 0) return ControlBlockAt{*found, decoded};
        from = std::uint64_t{*found} + SystemControlBlock::size;
    }
    return std::nullopt;
}

bool control_block_overlaps(ImageReader& rom, std::uint64_t from, std::uint64_t to) {
    const std::size_t n = SystemControlBlock::signature.size();
    const std::uint64_t reach = SystemControlBlock::size - 1;
    const std::uint64_t start = from >= reach ? from - reach : 0;
    const std::uint64_t end = std::min<std::uint64_t>(to + (n - 1), rom.size());
    if (end <= start || end - start < n) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end - start));
    rom.read_through(start, bytes.data(), bytes.size());
    return std::search(bytes.begin(), bytes.end(), SystemControlBlock::signature.begin(),
                       SystemControlBlock::signature.end()) != bytes.end();
}

}  // namespace zozo::rom
