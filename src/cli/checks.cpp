/*
 * Builds the texts of two warnings, leaving it to the caller to show them, and the error for an
 * empty file.
 */
#include "cli/checks.hpp"

namespace zozo::cli {

std::string off_screen_warning(const logo::PgxImage& picture) {
    std::string text;
    const auto edge = [&](const char* start, unsigned at, const char* size, unsigned length, unsigned screen) {
        // Ending exactly at the edge is allowed: left 540 + width 100 = 640 passes, left 600 gives
        // 700 > 640. When both edges are passed, the second is joined with a comma.
        if (at + length <= screen) return;
        text += (text.empty() ? "the logo reaches past the screen: " : ", ") + std::string(start) + " " +
                std::to_string(at) + " + " + size + " " + std::to_string(length) + " = " +
                std::to_string(at + length) + " > " + std::to_string(screen);
    };
    edge("left", picture.left, "width", picture.width, logo::screen_width);
    edge("top", picture.top, "height", picture.height, logo::screen_height);
    return text;
}

std::string duplicate_id_warning(const platform::Console& console, const usercode::UsercodeArea& area,
                                 const std::array<std::uint8_t, 4>& id) {
    for (const auto& entry : area.entries) {
        // The end entry is no module, so its ID bytes must not count as a match.
        if (entry.is_end() || entry.mod_id != id) continue;
        std::string shown;
        for (const std::uint8_t byte : id) shown.push_back(static_cast<char>(console.image_char(byte)));
        return "the usercode area already holds a module with ID \"" + shown + "\"; the new one is added as well";
    }
    return "";
}

ops::Error zero_length_file() { return ops::Error(ops::ZeroLengthFile{}); }

}  // namespace zozo::cli
