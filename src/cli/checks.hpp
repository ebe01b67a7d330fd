#pragma once

// Checks and warnings of the functions that the command line and the browser
// page share: the words are the same wherever a run happens.

#include <array>
#include <cstdint>
#include <string>

#include "core/failure.hpp"
#include "core/image_reader.hpp"
#include "logo/pgx.hpp"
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
Failure zero_length_file();

// The check that adding usercode left the module chain as it was, where the
// ROM has a chain the control block search can find (a search that runs past
// the end of the ROM leaves nothing to compare). `layout` is the area's
// layout before the module was added.
void verify_chain_after_usercode(ImageReader& rom, ImageReader& written, std::uint32_t address_mask,
                                 const usercode::UsercodeLayout& layout);

// A VGA BIOS is an option ROM: without its signature 55 AA the board would
// boot without video. "Invalid VGA BIOS file" (exit code 6) otherwise.
void check_vga_signature(ByteSource& vga);

}  // namespace zozo::cli
