#pragma once

// Checks and warnings of the functions that the command line and the browser
// page share: the words are the same wherever a run happens.

#include <array>
#include <cstdint>
#include <string>

#include "logo/pgx.hpp"
#include "ops/errors.hpp"
#include "platform/console.hpp"
#include "usercode/area.hpp"

namespace zozo::cli {

// What a logo that reaches past the right or bottom edge of the 640 x 480
// screen is warned of, "" when it stays on the screen. The logo is written
// as asked.
std::string off_screen_warning(const logo::PgxImage& picture);

// Two modules of one ID are allowed; adding the second one is warned of.
// "" when the area holds no module of that ID. The ID's bytes are shown as
// `console` shows image bytes.
std::string duplicate_id_warning(const platform::Console& console, const usercode::UsercodeArea& area,
                                 const std::array<std::uint8_t, 4>& id);

// An input or work file that should hold what goes into the image but holds
// nothing: "Invalid zero length file detected" (exit code 6).
ops::Error zero_length_file();

}  // namespace zozo::cli
