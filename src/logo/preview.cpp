/*
 * Draws a PGX picture on the emulated Screen and shows the resulting frame, either until a key is
 * pressed or as a returned Frame. Both routes set mode 12h before draw_logo(), since setting a
 * mode clears the planes and reloads the default palette.
 */
#include "logo/preview.hpp"

#include <vector>

#include "core/bytes.hpp"

namespace zozo::logo {

namespace {

constexpr std::size_t palette_entry_size = 4;  // DAC register, red, green, blue
constexpr std::size_t palette_max_entries = (PgxImage::palette_size - 2) / palette_entry_size;

void load_palette(const PgxImage& picture, Screen& screen) {
    const std::uint8_t* p = picture.palette->data();
    std::size_t count = get_u16le(p);
    // The count comes from the picture's own bytes and decode_pgx() does not check it, so it is
    // capped at the 16 entries the block has room for.
    if (count > palette_max_entries) count = palette_max_entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = p + 2 + i * palette_entry_size;
        screen.write_dac_index(entry[0]);
        screen.write_dac_data(entry[1]);
        screen.write_dac_data(entry[2]);
        screen.write_dac_data(entry[3]);
    }
}

// Gives the display its screen back however the preview ends.
class ScreenAside {
public:
    explicit ScreenAside(PreviewDisplay& display) : display_(display) { display_.put_aside(); }
    ~ScreenAside() {
        if (!done_) display_.bring_back();
    }
    ScreenAside(const ScreenAside&) = delete;
    ScreenAside& operator=(const ScreenAside&) = delete;
    void bring_back() {
        // Marked before the call, so that if the display throws here the destructor does not call
        // it a second time.
        done_ = true;
        display_.bring_back();
    }

private:
    PreviewDisplay& display_;
    bool done_ = false;
};

}  // namespace

void draw_logo(const PgxImage& picture, Screen& screen) {
    if (picture.palette) load_palette(picture, screen);
    // Wider than 16 bits so that rows below the frame stay below it (and are
    // dropped) instead of wrapping round to its top.
    const std::uint32_t start = std::uint32_t{picture.top} * Screen::bytes_per_line + picture.left / 8u;
    const std::size_t row_bytes = picture.bytes_per_row();
    for (unsigned p = 0; p < 4; ++p) {
        // One plane is selected per pass, so each byte reaches plane p alone. Afterwards the mask
        // is left at 8, plane 3.
        screen.set_map_mask(static_cast<std::uint8_t>(1u << p));
        for (std::uint32_t r = 0; r < picture.height; ++r) {
            screen.write_window(start + r * Screen::bytes_per_line,
                                {picture.planes[p].data() + r * row_bytes, row_bytes});
        }
    }
}

void preview_logo(const PgxImage& picture, Screen& screen, PreviewDisplay& display) {
    // Saved before the mode change below, which zeroes the text screen.
    Screen::TextScreen text_save;
    screen.read_text(text_save);
    ScreenAside aside(display);

    std::vector<std::uint8_t> state(std::size_t{screen.state_blocks()} * Screen::state_block_size);
    screen.save_state(state);
    const std::uint16_t saved_mode = screen.current_mode();

    screen.set_mode(Screen::graphics_mode);
    draw_logo(picture, screen);
    display.show(screen.render_frame());

    display.wait_key();

    // The mode goes first because setting it resets the DAC and blanks the text, which the next
    // two calls then put back.
    screen.set_mode(static_cast<std::uint8_t>(saved_mode & 0xFF));
    screen.restore_state(state);
    screen.write_text(text_save);
    aside.bring_back();
}

Frame render_boot_screen(const PgxImage& picture) {
    Screen screen;
    screen.set_mode(Screen::graphics_mode);
    draw_logo(picture, screen);
    return screen.render_frame();
}

}  // namespace zozo::logo
