/*
 * Emulates the display state that the logo preview needs. Plane writes pass through the map mask,
 * and each pixel's colour value then goes through the attribute palette to a DAC register, whose
 * 6-bit components render_frame() widens to 8 bits. set_mode() resets all of this state, so
 * palette and picture must be written after it.
 */
#include "logo/screen.hpp"

#include <algorithm>

namespace zozo::logo {

namespace {

// Layout of a saved video state: mode, columns, map mask, DAC write index,
// DAC component counter, then red, green, blue of every DAC register.
constexpr std::size_t state_header_size = 5;
// 5 + 3 * 256 = 773 bytes, which state_blocks() rounds up to 13 blocks of 64, or 832 bytes.
constexpr std::size_t state_size = state_header_size + 3 * Screen::dac_registers;

// Indexed by colour value, giving a DAC register. Colour 6 goes to 0x14, which default_dac() makes
// brown (42, 21, 0), where 0x06 would be (42, 42, 0).
constexpr std::array<std::uint8_t, 16> attribute_palette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// A blank text cell: a space in light grey on black.
constexpr std::uint8_t blank_char = 0x20;
constexpr std::uint8_t blank_attribute = 0x07;

}  // namespace

Screen::Screen() { set_mode(text_mode); }

// With 80 columns, text mode reads as 0x5003 and mode 12h as 0x5012.
std::uint16_t Screen::current_mode() const { return static_cast<std::uint16_t>(mode_ | (columns_ << 8)); }

void Screen::set_mode(std::uint8_t mode) {
    if (mode != text_mode && mode != graphics_mode) return;
    for (auto& plane : planes_) plane.fill(0);
    if (mode == text_mode) {
        for (std::size_t i = 0; i < text_.size(); i += 2) {
            text_[i] = blank_char;
            text_[i + 1] = blank_attribute;
        }
    } else {
        text_.fill(0);
    }
    mode_ = mode;
    columns_ = 80;
    map_mask_ = 0x0F;
    dac_index_ = 0;
    dac_component_ = 0;
    load_default_palette();
}

std::uint16_t Screen::state_blocks() const {
    return static_cast<std::uint16_t>((state_size + state_block_size - 1) / state_block_size);
}

void Screen::save_state(std::span<std::uint8_t> buffer) const {
    if (buffer.size() < state_size) return;
    buffer[0] = mode_;
    buffer[1] = columns_;
    buffer[2] = map_mask_;
    buffer[3] = dac_index_;
    buffer[4] = dac_component_;
    std::size_t at = state_header_size;
    for (const DacColour& c : dac_) {
        buffer[at++] = c.red;
        buffer[at++] = c.green;
        buffer[at++] = c.blue;
    }
}

void Screen::restore_state(std::span<const std::uint8_t> buffer) {
    if (buffer.size() < state_size) return;
    mode_ = buffer[0];
    columns_ = buffer[1];
    map_mask_ = buffer[2] & 0x0F;
    dac_index_ = buffer[3];
    // Keeps the counter at 0-2, so that write_dac_data() meets its wrap at 3 whatever the buffer
    // holds.
    dac_component_ = static_cast<std::uint8_t>(buffer[4] % 3);
    std::size_t at = state_header_size;
    for (DacColour& c : dac_) {
        c.red = buffer[at++] & 0x3F;
        c.green = buffer[at++] & 0x3F;
        c.blue = buffer[at++] & 0x3F;
    }
}

void Screen::set_map_mask(std::uint8_t mask) { map_mask_ = mask & 0x0F; }

void Screen::write_dac_index(std::uint8_t reg) {
    dac_index_ = reg;
    // Restarts at red, dropping a half-written triple's position; components already written stay
    // in their register.
    dac_component_ = 0;
}

void Screen::write_dac_data(std::uint8_t value) {
    const std::uint8_t v = value & 0x3F;
    DacColour& c = dac_[dac_index_];
    switch (dac_component_) {
    case 0: c.red = v; break;
    case 1: c.green = v; break;
    default: c.blue = v; break;
    }
    if (++dac_component_ == 3) {
        dac_component_ = 0;
        // The 8-bit index wraps from 255 to 0, so it stays within the 256 registers.
        dac_index_ = static_cast<std::uint8_t>(dac_index_ + 1);
    }
}

void Screen::write_window(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    // The offset test also keeps the subtraction below from going under zero. For 80 bytes at
    // offset 38,390, only the 10 that fit are copied.
    if (mode_ != graphics_mode || offset >= plane_size) return;
    const std::size_t count = std::min<std::size_t>(bytes.size(), plane_size - offset);
    for (unsigned p = 0; p < planes_.size(); ++p) {
        if ((map_mask_ >> p) & 1) std::copy_n(bytes.begin(), count, planes_[p].begin() + offset);
    }
}

std::uint8_t Screen::palette_register(std::uint8_t colour) { return attribute_palette[colour & 0x0F]; }

std::uint8_t Screen::pixel(unsigned x, unsigned y) const {
    if (x >= frame_width || y >= frame_height) return 0;
    const std::size_t offset = static_cast<std::size_t>(y) * bytes_per_line + x / 8;
    const unsigned bit = 7 - x % 8;
    std::uint8_t colour = 0;
    // Plane p gives bit p of the colour, so a pixel set only in planes 1 and 2 reads as 6.
    for (unsigned p = 0; p < planes_.size(); ++p) colour |= static_cast<std::uint8_t>(((planes_[p][offset] >> bit) & 1) << p);
    return colour;
}

DacColour Screen::default_dac(std::uint8_t reg) {
    if (reg >= 0x40) return {};
    // The low bit adds 42 and the high bit 21, giving levels 0, 21, 42 and 63. For 0x14, bits 2
    // and 4 are set, so red is 42, green 21 and blue 0.
    auto level = [reg](unsigned low_bit, unsigned high_bit) {
        return static_cast<std::uint8_t>(((reg >> low_bit) & 1) * 42 + ((reg >> high_bit) & 1) * 21);
    };
    return {level(2, 5), level(1, 4), level(0, 3)};
}

void Screen::load_default_palette() {
    for (std::size_t r = 0; r < dac_.size(); ++r) dac_[r] = default_dac(static_cast<std::uint8_t>(r));
}

Frame Screen::render_frame() const {
    Frame frame;
    // The pointer moves three bytes per pixel without a check, so Frame's size must stay equal to
    // frame_width x frame_height.
    std::uint8_t* out = frame.rgb.data();
    for (unsigned y = 0; y < frame_height; ++y) {
        for (unsigned x = 0; x < frame_width; ++x) {
            const DacColour c = pixel_colour(x, y);
            *out++ = dac_to_8bit(c.red);
            *out++ = dac_to_8bit(c.green);
            *out++ = dac_to_8bit(c.blue);
        }
    }
    return frame;
}

}  // namespace zozo::logo
