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
    // Pieces of 256 KiB: few reads, and both pieces stay in the cache for the compare.
    constexpr std::size_t chunk = 1u << 18;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk));
    std::unique_ptr<std::uint8_t[]> a(new std::uint8_t[size]);
    std::unique_ptr<std::uint8_t[]> b(new std::uint8_t[size]);
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk));
        expected.read_through(pos, a.get(), n);
        actual.read_through(pos, b.get(), n);
        if (std::memcmp(a.get(), b.get(), n) != 0) {
            const auto at = std::mismatch(a.get(), a.get() + n, b.get()).first;
            throw verification_failure(what + " differs at " + hex_position(pos + static_cast<std::uint64_t>(at - a.get())));
        }
        pos += n;
        count -= n;
    }
}

}  // namespace zozo::ops
