#include "logo/preview.hpp"

#include <unistd.h>

#include <cstdio>
#include <tuple>
#include <vector>

#include "core/bytes.hpp"
#include "core/memory.hpp"
#include "platform/keyboard.hpp"

namespace zozo::logo {

namespace {

constexpr std::size_t palette_entry_size = 4;  // DAC register, red, green, blue
constexpr std::size_t palette_max_entries = (std::tuple_size_v<decltype(LogoPicture::palette)> - 2) / palette_entry_size;

void load_palette(const LogoPicture& picture, platform::Vga& vga) {
    const std::uint8_t* p = picture.palette.data();
    std::size_t count = get_u16le(p);
    if (count > palette_max_entries) count = palette_max_entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = p + 2 + i * palette_entry_size;
        vga.write_dac_index(entry[0]);
        vga.write_dac_data(entry[1]);
        vga.write_dac_data(entry[2]);
        vga.write_dac_data(entry[3]);
    }
}

}  // namespace

void preview_logo(const LogoPicture& picture, platform::Vga& vga, platform::TerminalPresenter& presenter,
                  const std::function<void()>& wait_key) {
    using platform::Vga;

    platform::Vga::TextScreen text_save;
    vga.read_text(text_save);
    presenter.save_screen();

    std::vector<std::uint8_t> state = checked_alloc(std::size_t{vga.state_blocks()} * Vga::state_block_size);
    vga.save_state(state);
    const std::uint16_t saved_mode = vga.current_mode();

    // Wider than 16 bits so that rows below the frame stay below it (and are
    // dropped) instead of wrapping round to its top.
    const std::uint32_t start = std::uint32_t{picture.top} * Vga::bytes_per_line + picture.left / 8u;

    vga.set_mode(Vga::graphics_mode);
    if (picture.custom_palette) load_palette(picture, vga);

    const std::size_t row_bytes = picture.bytes_per_row;
    for (unsigned p = 0; p < 4; ++p) {
        vga.set_map_mask(static_cast<std::uint8_t>(1u << p));
        for (std::uint32_t r = 0; r < picture.height; ++r) {
            vga.write_window(start + r * Vga::bytes_per_line, {picture.planes[p] + r * row_bytes, row_bytes});
        }
    }
    presenter.show(vga);

    wait_key();

    vga.set_mode(static_cast<std::uint8_t>(saved_mode & 0xFF));
    vga.restore_state(state);
    vga.write_text(text_save);
    presenter.restore_screen();
}

void preview_logo(const LogoPicture& picture, const platform::Console& console) {
    if (!console.terminal()) {
        console.print("\nLogo preview skipped: standard output is not a terminal.\n");
        return;
    }
    // Earlier messages go out before the screen is put aside; the presenter
    // writes to the descriptor directly.
    std::fflush(console.file());
    platform::Vga vga;
    platform::TerminalPresenter presenter(::fileno(console.file()));
    preview_logo(picture, vga, presenter, platform::wait_key);
}

}  // namespace zozo::logo
