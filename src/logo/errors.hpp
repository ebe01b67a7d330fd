#pragma once

// The failures of reading pictures, with their facts.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/error.hpp"

namespace zozo::logo {

// A BMP file the converter does not take, and why.
struct InvalidBmp {
    enum class Problem {
        no_signature,     // it does not start with "BM"
        header_cut,       // the file ends inside its headers
        header_size,      // an information header of `value` bytes
        bits_per_pixel,   // `value` bits per pixel
        compression,      // compression method `value`
        planes,           // `value` colour planes
        width,            // width `value`
        height_top_down,  // height `value`, negative
        height,           // height `value`
        pixel_offset,     // pixel data at offset `value`, inside the headers
        palette_cut,      // the file ends inside its palette
        pixels_cut,       // the file ends inside its pixel data
        too_many_colours, // `value` palette entries used, for a custom palette
    };
    Problem problem;
    std::int64_t value = 0;
};

// Data that is not a PGX picture, and why.
struct InvalidPgx {
    enum class Problem {
        too_short,     // `size` bytes, fewer than the header and geometry
        no_signature,  // it does not start with "PG"
        palette_cut,   // the data ends inside the palette block
        palette_code,  // palette code `code`
        width,         // width `width`
        height,        // height `height`
        size_differs,  // the geometry needs `needed` bytes, the data holds `size`
    };
    Problem problem;
    std::size_t size = 0;
    std::uint16_t code = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::size_t needed = 0;
};

using Facts = std::variant<InvalidBmp, InvalidPgx>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "picture error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

}  // namespace zozo::logo
