#pragma once

// The failures of reading PGX pictures, with their facts (those of other
// pictures are logo::PictureError).

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>

#include "core/error.hpp"

namespace zozo::logo {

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

using Facts = std::variant<InvalidPgx>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "picture error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

}  // namespace zozo::logo
