#include "ops/verify.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/bytes.hpp"

namespace zozo::ops {

Error verification_failure(std::string detail) { return Error(VerifyFailed{std::move(detail)}); }

void require_image_size(std::uint64_t size, std::uint64_t rom_size) {
    if (size != rom_size)
        throw verification_failure("the new image has " + std::to_string(size) + " bytes where the ROM has " +
                                   std::to_string(rom_size));
}

void require_same_bytes(ImageReader& expected, ImageReader& actual, std::uint64_t pos, std::uint64_t count,
                        const std::string& what) {
    // Pieces of 64 KiB: the piece stays in the cache for the compare, and its
    // memory is the heap's, used again, not a mapping made for it.
    constexpr std::size_t chunk = 1u << 16;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk))]);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk));
        actual.read_through(pos, piece.get(), n);
        if (const auto at = expected.first_difference(pos, piece.get(), n))
            throw verification_failure(what + " differs at " + hex_position(*at));
        pos += n;
        count -= n;
    }
}

}  // namespace zozo::ops
