/*
 * Writes a PgxImage out as PGX bytes, reads such bytes back and looks up single pixels. Encoding
 * and decoding share one layout with an optional palette block, so a change to one side needs the
 * same change on the other. The decoder checks that each part is present before reading it and
 * throws Error with InvalidPgx facts. An image it returns therefore has a legal size and four full
 * planes, which encode and value_at take for granted and do not check.
 */
#include "logo/pgx.hpp"

#include <algorithm>
#include <string>

#include "core/bytes.hpp"
#include "logo/errors.hpp"

namespace zozo::logo {

std::size_t PgxImage::encoded_size() const {
    // A full 640 x 480 picture has planes of 80 * 480 = 38400 bytes, so it takes 10 + 8 + 4 *
    // 38400 = 153618 bytes, or 66 more with a palette.
    return header_size + (palette ? palette_size : 0) + geometry_size + 4 * plane_size();
}

std::vector<std::uint8_t> PgxImage::encode() const {
    std::vector<std::uint8_t> out;
    out.reserve(encoded_size());
    std::uint8_t header[header_size] = {'P', 'G', 0, 0, 0x0A, 0x00, 0x02, 0x16, 0x00, colour_byte};
    // Fills the two zero bytes left after "PG". The code must agree with whether the palette block
    // follows, because the decoder finds the geometry by it.
    put_u16le(header + 2, palette ? palette_code_custom : palette_code_plain);
    out.insert(out.end(), header, header + header_size);
    if (palette) out.insert(out.end(), palette->begin(), palette->end());
    std::uint8_t geometry[geometry_size];
    put_u16le(geometry, width);
    put_u16le(geometry + 2, height);
    put_u16le(geometry + 4, top);
    put_u16le(geometry + 6, left);
    out.insert(out.end(), geometry, geometry + geometry_size);
    // A plane must hold at least plane_size() bytes: a shorter one would be read past its end, and
    // surplus bytes are left out.
    for (const auto& plane : planes) out.insert(out.end(), plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(plane_size()));
    return out;
}

std::uint8_t PgxImage::value_at(unsigned x, unsigned y) const {
    // At width 640, the pixel x = 10, y = 2 is in byte 2 * 80 + 1 = 161, at bit 7 - 2 = 5.
    const std::size_t byte = std::size_t{y} * bytes_per_row() + x / 8;
    const unsigned bit = 7 - x % 8;
    std::uint8_t v = 0;
    // Plane k supplies bit k of the value, so a pixel set in planes 0 and 2 only has value 5.
    for (unsigned k = 0; k < 4; ++k) v = static_cast<std::uint8_t>(v | ((planes[k][byte] >> bit) & 1u) << k);
    return v;
}

namespace {

[[noreturn]] void invalid_pgx(InvalidPgx facts) { throw Error(std::move(facts)); }

}  // namespace

PgxImage decode_pgx(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < PgxImage::header_size + PgxImage::geometry_size)
        invalid_pgx({.problem = InvalidPgx::Problem::too_short, .size = bytes.size()});
    if (bytes[0] != 'P' || bytes[1] != 'G') invalid_pgx({.problem = InvalidPgx::Problem::no_signature});
    PgxImage pgx;
    pgx.colour_byte = bytes[9];
    std::size_t pos = PgxImage::header_size;
    const std::uint16_t code = get_u16le(bytes.data() + 2);
    if (code == PgxImage::palette_code_custom) {
        // The first length check did not count the palette block, so the geometry after it needs
        // this second one: 10 + 66 + 8 = 84 bytes.
        if (bytes.size() < pos + PgxImage::palette_size + PgxImage::geometry_size)
            invalid_pgx({.problem = InvalidPgx::Problem::palette_cut});
        pgx.palette.emplace();
        std::copy(bytes.begin() + pos, bytes.begin() + static_cast<std::ptrdiff_t>(pos + PgxImage::palette_size),
                  pgx.palette->begin());
        pos += PgxImage::palette_size;
    } else if (code != PgxImage::palette_code_plain) {
        invalid_pgx({.problem = InvalidPgx::Problem::palette_code, .code = code});
    }
    pgx.width = get_u16le(bytes.data() + pos);
    pgx.height = get_u16le(bytes.data() + pos + 2);
    pgx.top = get_u16le(bytes.data() + pos + 4);
    pgx.left = get_u16le(bytes.data() + pos + 6);
    pos += PgxImage::geometry_size;
    if (pgx.width < 8 || pgx.width > screen_width || pgx.width % 8 != 0)
        invalid_pgx({.problem = InvalidPgx::Problem::width, .width = pgx.width});
    if (pgx.height < 1 || pgx.height > screen_height)
        invalid_pgx({.problem = InvalidPgx::Problem::height, .height = pgx.height});
    // Computed after the range checks, so it is between 1 and 38400.
    const std::size_t plane_size = pgx.plane_size();
    // Trailing bytes are refused as well as missing ones: an 8 x 1 picture without a palette must
    // be exactly 18 + 4 = 22 bytes.
    if (bytes.size() != pos + 4 * plane_size)
        invalid_pgx({.problem = InvalidPgx::Problem::size_differs,
                     .size = bytes.size(),
                     .width = pgx.width,
                     .height = pgx.height,
                     .needed = pos + 4 * plane_size});
    for (auto& plane : pgx.planes) {
        plane.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + plane_size));
        pos += plane_size;
    }
    // colour_map stays empty, since the file does not hold it.
    return pgx;
}

}  // namespace zozo::logo
