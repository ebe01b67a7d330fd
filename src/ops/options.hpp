#pragma once

// The options of the operations, one record per operation that has any,
// "not given" as an empty optional; and the checks of their values that the
// command line and the page share, so that a refused value is told in the
// same words wherever it was given.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "usercode/add.hpp"

namespace zozo::ops {

// LOGO: where the picture goes, which colours it keeps, how it is made to
// fit.
struct LogoOptions {
    std::optional<std::uint16_t> x;  // left column; centred when absent or off screen
    std::optional<std::uint16_t> y;  // top row; likewise
    bool custom_palette = false;     // -lp: keep the picture's own colours
    bool dither = false;             // -dither: error diffusion instead of the nearest colour
    bool fit = false;                // -fit: scale a larger picture down, pad the width to a multiple of 8
};

// GETLOGO: the kind of file written.
struct GetLogoOptions {
    bool png = false;  // a 4-bit indexed PNG instead of a BMP
};

// Whether GETLOGO writes `name` as a PNG: it ends in ".png", in any case.
bool png_name(std::string_view name);

// USER adding: the values of the new descriptor; what is not given gets its
// default.
struct UserOptions {
    std::optional<std::array<std::uint8_t, 4>> id;  // blank filled
    std::optional<std::uint8_t> revision;
    std::optional<std::uint8_t> exec_type;
    std::optional<std::uint8_t> load_time;
    std::optional<std::uint8_t> exec_time;
    std::optional<std::uint32_t> load_address;
    std::optional<std::uint32_t> entry_point;
};

// The option values of a run.
struct Options {
    LogoOptions logo;
    UserOptions user;  // GETUSER and DELUSER choose the module by its ID, user.id
    GetLogoOptions get_logo;
    // GETUSER, DELUSER: which of the modules of that ID, counted from 1 in
    // listing order.
    std::optional<std::uint32_t> at;
};

// The options that carry a value, by the letters of their switch.
enum class Field : std::uint8_t { lx, ly, id, r, etyp, ltim, etim, la, ent, at };

// Whether `options` hold a value of `field`.
bool given(const Options& options, Field field);

// The switch as the help names it: "-lx".
const char* switch_of(Field field);
// The field whose switch has the letters `letters` ("lx"), if any.
std::optional<Field> field_named(std::string_view letters);

// Why `text` is refused as the value of `field` ("-lx takes only decimal
// digits, no sign"), empty when it is taken. Hex values take 1 to 2 digits
// (-r, -etyp, -ltim, -etim) or 1 to 8 (-la, -ent), decimal values any number
// of digits (-lx, -ly), a place from 1 to 4294967295 (-at), an ID 1 to 4
// characters.
std::string field_fault(Field field, std::string_view text);

// Takes `text`, which field_fault takes, as the value of `field`. Hex values
// are built in 32 bits; a decimal value is built in 32 bits with wrap-around
// and its low 16 bits are kept.
void set_field(Options& options, Field field, std::string_view text);

// A field's value as typed after the switch's letters: "" leaves the option
// not given; a refused value is OptionRejected, its detail naming the switch
// with the value ("-lx-4: -lx takes only decimal digits, no sign").
void take_field(Options& options, Field field, std::string_view text);

// The values the new descriptor is made from, with the defaults for what was
// not given (type 0, load time 5, the rest 0).
usercode::UsercodeOptions descriptor_values(const UserOptions& options);

}  // namespace zozo::ops
