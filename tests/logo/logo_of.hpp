#pragma once

// The logo LOGO makes of a picture file held by a byte source.

#include <cstdint>
#include <vector>

#include "core/byte_io.hpp"
#include "logo/picture_convert.hpp"

namespace zozo::logo {

inline PgxImage logo_of(ByteSource& file, const LogoPlacement& placement, const PictureOptions& options = {}) {
    std::vector<std::uint8_t> bytes(file.size());
    bytes.resize(read_fully(file, 0, bytes.data(), bytes.size()));
    return convert_picture_to_pgx(bytes, placement, options).pgx;
}

}  // namespace zozo::logo
