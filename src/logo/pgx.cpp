#include "logo/pgx.hpp"

#include "core/bytes.hpp"

namespace zozo::logo {

std::size_t PgxImage::encoded_size() const {
    return header_size + (palette ? palette_size : 0) + geometry_size + 4 * plane_size();
}

std::vector<std::uint8_t> PgxImage::encode() const {
    std::vector<std::uint8_t> out;
    out.reserve(encoded_size());
    std::uint8_t header[header_size] = {'P', 'G', 0, 0, 0x0A, 0x00, 0x02, 0x16, 0x00, colour_byte};
    put_u16le(header + 2, palette ? palette_code_custom : palette_code_plain);
    out.insert(out.end(), header, header + header_size);
    if (palette) out.insert(out.end(), palette->begin(), palette->end());
    std::uint8_t geometry[geometry_size];
    put_u16le(geometry, width);
    put_u16le(geometry + 2, height);
    put_u16le(geometry + 4, top);
    put_u16le(geometry + 6, left);
    out.insert(out.end(), geometry, geometry + geometry_size);
    for (const auto& plane : planes) out.insert(out.end(), plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(plane_size()));
    return out;
}

}  // namespace zozo::logo
