#include "core/verify.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zozo {

Failure verification_failure(std::string detail) {
    return Failure("Verification of the new image failed", ExitCode::Verification, std::move(detail));
}

std::string hex_position(std::uint64_t pos) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(pos));
    return buf;
}

void require_same_bytes(ImageReader& expected, ImageReader& actual, std::uint64_t pos, std::uint64_t count,
                        const std::string& what) {
    constexpr std::size_t chunk = ImageReader::block_size;
    std::vector<std::uint8_t> a(static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk)));
    std::vector<std::uint8_t> b(a.size());
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk));
        expected.read_through(pos, a.data(), n);
        actual.read_through(pos, b.data(), n);
        if (std::memcmp(a.data(), b.data(), n) != 0) {
            const auto at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first;
            throw verification_failure(what + " differs at " + hex_position(pos + static_cast<std::uint64_t>(at - a.begin())));
        }
        pos += n;
        count -= n;
    }
}

}  // namespace zozo
