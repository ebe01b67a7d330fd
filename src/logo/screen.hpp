#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zozo::logo {

// The 8-bit value a 6-bit DAC component is shown as: the six bits moved up
// and their top two repeated below them, so 0 -> 0, 21 -> 85, 42 -> 170 and
// 63 -> 255 (within 2 of v * 255 / 63 everywhere).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// A 640 x 480 picture as a display shows it: red, green, blue per pixel,
// rows from the top.
struct Frame {
    static constexpr unsigned width = 640;
    static constexpr unsigned height = 480;
    std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(std::size_t{width} * height * 3);
};

// One DAC register: red, green and blue at 6 bits each (0-63).
struct DacColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const DacColour&) const = default;
};

// The emulated display adapter the logo preview draws on, with the parts the
// boot screen uses: the current mode (text mode 03h or the 640 x 480
// 16-colour mode 12h), the colour text screen, the four bit planes of the
// mode 12h frame behind the graphics window, the sequencer map mask, the DAC
// registers, and the video state service. Nothing here draws on a real
// screen; render_frame() gives the picture a display shows.
class Screen {
public:
    static constexpr std::uint8_t text_mode = 0x03;
    static constexpr std::uint8_t graphics_mode = 0x12;
    static constexpr unsigned frame_width = 640;
    static constexpr unsigned frame_height = 480;
    static constexpr unsigned bytes_per_line = frame_width / 8;               // 80
    static constexpr std::size_t plane_size = bytes_per_line * frame_height;  // 38,400
    static constexpr std::size_t text_screen_size = 8000;                     // 80 x 50 cells of 2 bytes
    static constexpr std::size_t dac_registers = 256;
    static constexpr std::size_t state_block_size = 64;

    using TextScreen = std::array<std::uint8_t, text_screen_size>;

    // Starts in text mode 03h with 80 columns, a blank text screen and the
    // default palette, as after power-on.
    Screen();

    // Current mode: the mode number in the low byte, text columns in the high byte.
    std::uint16_t current_mode() const;

    // Sets mode 03h or 12h (other numbers are not supported and change
    // nothing). Like a mode set by the video BIOS, it clears video memory,
    // which the text screen and the planes share (zero planes; the text screen
    // blank in mode 03h, zero in mode 12h), loads the default palette and
    // enables all four planes.
    void set_mode(std::uint8_t mode);

    // Video state service: the number of 64-byte blocks a state buffer needs,
    // and saving/restoring mode, columns, map mask, DAC write position and all
    // DAC registers. Restoring changes no video memory. A buffer shorter than
    // state_blocks() * 64 bytes is left alone / ignored.
    std::uint16_t state_blocks() const;
    void save_state(std::span<std::uint8_t> buffer) const;
    void restore_state(std::span<const std::uint8_t> buffer);

    // Sequencer map mask (index 2): bit p set lets writes through the graphics
    // window reach plane p. Only the low four bits count.
    void set_map_mask(std::uint8_t mask);
    std::uint8_t map_mask() const { return map_mask_; }

    // DAC write index and data ports: the index selects a register; then each
    // three data writes (red, green, blue; the low 6 bits kept) load it and
    // move on to the next register.
    void write_dac_index(std::uint8_t reg);
    void write_dac_data(std::uint8_t value);
    DacColour dac(std::uint8_t reg) const { return dac_[reg]; }

    // The graphics window (segment A000h) in mode 12h: each byte of `bytes`,
    // from `offset` on, goes to every plane selected by the map mask; in each
    // byte bit 7 is the leftmost of 8 pixels, offset = row * 80 + column / 8.
    // Bytes that fall past the end of the frame are dropped, so nothing is
    // written outside it. In text mode the window is not mapped and writes
    // are ignored.
    void write_window(std::uint32_t offset, std::span<const std::uint8_t> bytes);
    std::uint8_t plane_byte(unsigned plane, std::uint32_t offset) const { return planes_[plane][offset]; }

    // The first 8,000 bytes of the colour text screen (segment B800h).
    void read_text(TextScreen& out) const { out = text_; }
    void write_text(const TextScreen& in) { text_ = in; }

    // The DAC register that colour value 0-15 shows through in the 16-colour
    // modes (attribute controller palette): 0x00-0x05, 0x14, 0x07, 0x38-0x3F.
    static std::uint8_t palette_register(std::uint8_t colour);

    // Colour value (0-15) of pixel (x, y) of the frame, from the four planes,
    // and the DAC colour it is shown in. Points outside the frame read as 0.
    std::uint8_t pixel(unsigned x, unsigned y) const;
    DacColour pixel_colour(unsigned x, unsigned y) const { return dac_[palette_register(pixel(x, y))]; }

    // Mode 12h's default palette value of `reg`: the 64 EGA colours in
    // registers 0x00-0x3F (per register bits: 0/3 blue, 1/4 green, 2/5 red,
    // the low bit 2/3 and the high bit 1/3 of full intensity), black above.
    static DacColour default_dac(std::uint8_t reg);

    // The frame as shown: every pixel's DAC colour at 8 bits per component.
    Frame render_frame() const;

private:
    void load_default_palette();

    std::uint8_t mode_ = text_mode;
    std::uint8_t columns_ = 80;
    std::uint8_t map_mask_ = 0x0F;
    std::uint8_t dac_index_ = 0;
    std::uint8_t dac_component_ = 0;
    std::array<DacColour, dac_registers> dac_{};
    std::array<std::array<std::uint8_t, plane_size>, 4> planes_{};
    TextScreen text_{};
};

}  // namespace zozo::logo
