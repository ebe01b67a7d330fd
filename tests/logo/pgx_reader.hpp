/*
 * Reads a PGX image into its header, optional palette, geometry and four bit planes, so that tests
 * can check each part and look up single pixels. parse_pgx walks the bytes front to back with one
 * running position and throws std::runtime_error on a length that does not fit. value_at then
 * relies on the plane sizes that parse_pgx has checked.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/bytes.hpp"

namespace zozo::test {

// A PGX file taken apart for checks.
struct PgxFile {
    std::array<std::uint8_t, 10> header{};
    std::optional<std::array<std::uint8_t, 66>> palette;
    std::uint16_t width = 0, height = 0, top = 0, left = 0;
    std::array<std::vector<std::uint8_t>, 4> planes;

    std::size_t bytes_per_row() const { return width / 8u; }
    // Colour value of the pixel in column `x` of row `y` (0 = top).
    unsigned value_at(unsigned x, unsigned y) const {
        // Neither x nor y is checked, so both must lie inside the frame. With a width of 640,
        // pixel (9, 1) is in byte 1 * 80 + 9 / 8 = 81, bit 6.
        const std::size_t byte = y * bytes_per_row() + x / 8;
        const unsigned bit = 7 - x % 8;
        unsigned v = 0;
        for (unsigned k = 0; k < 4; ++k) v |= ((planes[k][byte] >> bit) & 1u) << k;
        return v;
    }
};

// Splits a PGX file; throws when its length does not match its geometry.
inline PgxFile parse_pgx(const std::vector<std::uint8_t>& bytes) {
    PgxFile pgx;
    // 10 header bytes and 8 geometry bytes are the least a file can hold; with a palette it is 10
    // + 66 + 8 = 84.
    if (bytes.size() < 18) throw std::runtime_error("PGX file too short");
    std::copy(bytes.begin(), bytes.begin() + 10, pgx.header.begin());
    std::size_t pos = 10;
    if (get_u16le(bytes.data() + 2) == 0x0100) {
        if (bytes.size() < 84) throw std::runtime_error("PGX file too short");
        pgx.palette.emplace();
        std::copy(bytes.begin() + 10, bytes.begin() + 76, pgx.palette->begin());
        pos = 76;
    }
    pgx.width = get_u16le(&bytes[pos]);
    pgx.height = get_u16le(&bytes[pos + 2]);
    pgx.top = get_u16le(&bytes[pos + 4]);
    pgx.left = get_u16le(&bytes[pos + 6]);
    pos += 8;
    // Divides before multiplying, to agree with bytes_per_row(): 640 x 480 gives 80 * 480 = 38400
    // bytes a plane.
    const std::size_t plane_size = std::size_t{pgx.width} / 8 * pgx.height;
    if (bytes.size() != pos + 4 * plane_size) throw std::runtime_error("PGX length does not match its geometry");
    for (auto& plane : pgx.planes) {
        plane.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + plane_size));
        pos += plane_size;
    }
    return pgx;
}

}  // namespace zozo::test
