#include "cli/checks.hpp"

#include <optional>

#include "rom/module_chain.hpp"
#include "rom/verify.hpp"

namespace zozo::cli {

std::string off_screen_warning(const logo::PgxImage& picture) {
    std::string text;
    const auto edge = [&](const char* start, unsigned at, const char* size, unsigned length, unsigned screen) {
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
        if (entry.is_end() || entry.mod_id != id) continue;
        std::string shown;
        for (const std::uint8_t byte : id) shown.push_back(static_cast<char>(console.image_char(byte)));
        return "the usercode area already holds a module with ID \"" + shown + "\"; the new one is added as well";
    }
    return "";
}

Failure zero_length_file() { return Failure("Invalid zero length file detected", ExitCode::InvalidInput); }

void verify_chain_after_usercode(ImageReader& rom, ImageReader& written, std::uint32_t address_mask,
                                 const usercode::UsercodeLayout& layout) {
    std::optional<rom::ControlBlockAt> control;
    try {
        control = rom::find_control_block(rom, address_mask);
    } catch (const Failure&) {
        return;
    }
    rom::verify_chain(rom, written, address_mask, control, layout.data_end,
                      std::uint64_t{layout.end_entry_pos} + usercode::UsercodeEntry::encoded_size, std::nullopt);
}

void check_vga_signature(ByteSource& vga) {
    std::uint8_t signature[2] = {};
    if (read_fully(vga, 0, signature, sizeof signature) != sizeof signature || signature[0] != 0x55 ||
        signature[1] != 0xAA)
        throw Failure("Invalid VGA BIOS file", ExitCode::InvalidInput, "No 55 AA signature at the start of the file");
}

}  // namespace zozo::cli
