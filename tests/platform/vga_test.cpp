/*
 * Checks the Vga class as a small model of the adapter: text mode at start, four bit planes behind
 * one window, a palette loaded through ports, and state that can be saved and restored. Tests
 * drive it through the write and set calls and look at the outcome through plane_byte, pixel, dac
 * and read_text. Earlier calls shape later ones: a mode set resets the map mask and the palette,
 * and window writes count only in graphics mode.
 */
#include "platform/vga.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zozo::platform {
namespace {

TEST(Vga, StartsInTextModeWithTheStandardSixteenColours) {
    Vga vga;
    EXPECT_EQ(vga.current_mode(), 0x5003);  // mode 03h, 80 columns

    // Colour values 0-15 through the attribute mapping, with the colours a
    // mode set loads: 0 and 42 for the normal, 21 and 63 for the bright ones.
    const DacColour expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (std::uint8_t i = 0; i < 16; ++i) {
        // Two steps lead from a colour value to a colour: value 6 maps to register 0x14, and that
        // register holds the brown {42, 21, 0}.
        EXPECT_EQ(Vga::palette_register(i), registers[i]) << int(i);
        EXPECT_EQ(vga.dac(registers[i]), expected[i]) << int(i);
    }
    EXPECT_EQ(vga.dac(0x06), (DacColour{42, 42, 0}));  // not the brown of colour 6
    EXPECT_EQ(vga.dac(0x40), (DacColour{0, 0, 0}));

    Vga::TextScreen text;
    vga.read_text(text);
    EXPECT_EQ(text[0], 0x20);
    EXPECT_EQ(text[1], 0x07);
    EXPECT_EQ(text[7999], 0x07);
}

TEST(Vga, MapMaskSelectsThePlanesAWindowWriteReaches) {
    Vga vga;
    const std::vector<std::uint8_t> bytes = {0x80, 0x01};
    // The first byte, 0x80, would show up in plane 0 at offset 0 if this write got through.
    vga.write_window(0, bytes);  // text mode: the window is not mapped
    vga.set_mode(Vga::graphics_mode);
    EXPECT_EQ(vga.current_mode(), 0x5012);
    EXPECT_EQ(vga.plane_byte(0, 0), 0);

    vga.set_map_mask(0x05);  // planes 0 and 2
    // A row is 80 bytes, so the two bytes land at offsets 81 and 82, in planes 0 and 2.
    vga.write_window(81, bytes);
    vga.set_map_mask(0x08);
    vga.write_window(82, bytes);
    for (unsigned p = 0; p < 4; ++p) {
        EXPECT_EQ(vga.plane_byte(p, 81), p == 0 || p == 2 ? 0x80 : 0) << p;
        // Offset 82 is hit by both writes: planes 0 and 2 keep 0x01 from the first, plane 3 takes
        // 0x80 from the second, and plane 1 stays 0.
        EXPECT_EQ(vga.plane_byte(p, 82), p == 0 || p == 2 ? 0x01 : p == 3 ? 0x80 : 0) << p;
    }
    // Offset 81 is row 1, pixels 8-15; bit 7 is the leftmost pixel and plane 3
    // the most significant bit of the colour value.
    EXPECT_EQ(vga.pixel(8, 1), 5);
    EXPECT_EQ(vga.pixel(9, 1), 0);
    EXPECT_EQ(vga.pixel(16, 1), 8);
    EXPECT_EQ(vga.pixel(23, 1), 5);
    // Pixel 31 is bit 0 of byte 83, where only the second write put its 0x01, in plane 3.
    EXPECT_EQ(vga.pixel(31, 1), 8);
    // Colour value 8 goes through register 0x38, which holds dark grey after a mode set.
    EXPECT_EQ(vga.pixel_colour(16, 1), (DacColour{21, 21, 21}));
}

TEST(Vga, WindowWritesPastTheFrameAreDropped) {
    Vga vga;
    vga.set_mode(Vga::graphics_mode);
    const std::vector<std::uint8_t> bytes(20, 0xFF);
    vga.write_window(Vga::plane_size - 10, bytes);
    vga.write_window(Vga::plane_size, bytes);
    // Close enough to the 32-bit limit that offset plus length wraps round; the check of pixel (0,
    // 0) below would catch that.
    vga.write_window(0xFFFFFFF0u, bytes);
    EXPECT_EQ(vga.plane_byte(0, Vga::plane_size - 11), 0);
    EXPECT_EQ(vga.plane_byte(3, Vga::plane_size - 10), 0xFF);
    EXPECT_EQ(vga.plane_byte(3, Vga::plane_size - 1), 0xFF);
    // All four planes are set here without a set_map_mask call, since the mode set opened them
    // all: 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(vga.pixel(639, 479), 15);
    EXPECT_EQ(vga.pixel(0, 0), 0);  // nothing came round to the top
}

TEST(Vga, DacPortsLoadConsecutiveRegistersAtSixBits) {
    Vga vga;
    vga.write_dac_index(0xFF);
    // Six values for two registers, the second reached by stepping past 0xFF. The top two bits of
    // 0xC3 are dropped, leaving 3.
    for (std::uint8_t v : {1, 2, 0xC3, 4, 5, 6}) vga.write_dac_data(v);
    EXPECT_EQ(vga.dac(0xFF), (DacColour{1, 2, 3}));
    EXPECT_EQ(vga.dac(0x00), (DacColour{4, 5, 6}));  // the index wraps round
    vga.write_dac_data(9);                            // red of register 1 only
    EXPECT_EQ(vga.dac(0x01), (DacColour{9, 0, 42}));
}

TEST(Vga, ModeSetClearsMemoryAndPaletteWhileStateRestoreKeepsMemory) {
    Vga vga;
    Vga::TextScreen text;
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 7);
    vga.write_text(text);
    vga.write_dac_index(0x07);
    for (std::uint8_t v : {10, 20, 30}) vga.write_dac_data(v);
    vga.set_map_mask(0x02);

    // The caller provides the buffer, sized as a number of blocks times the block size.
    std::vector<std::uint8_t> state(std::size_t{vga.state_blocks()} * Vga::state_block_size);
    vga.save_state(state);

    vga.set_mode(Vga::graphics_mode);
    Vga::TextScreen after;
    vga.read_text(after);
    EXPECT_NE(after, text);
    // The mode set put the standard grey back over the 10, 20, 30 loaded above, and the next check
    // shows the map mask reset as well.
    EXPECT_EQ(vga.dac(0x07), (DacColour{42, 42, 42}));
    EXPECT_EQ(vga.map_mask(), 0x0F);
    const std::vector<std::uint8_t> bytes = {0xAA};
    // Changes plane 0 after the state was saved. The byte must survive restore_state, which brings
    // back the mode, palette and map mask but not the planes.
    vga.write_window(0, bytes);

    vga.set_mode(0x13);  // not offered: nothing changes
    EXPECT_EQ(vga.current_mode(), 0x5012);
    EXPECT_EQ(vga.plane_byte(0, 0), 0xAA);

    vga.restore_state(state);
    EXPECT_EQ(vga.current_mode(), 0x5003);
    EXPECT_EQ(vga.dac(0x07), (DacColour{10, 20, 30}));
    EXPECT_EQ(vga.map_mask(), 0x02);
    EXPECT_EQ(vga.plane_byte(0, 0), 0xAA);

    vga.set_mode(Vga::text_mode);
    // Setting the mode clears what the restore had left in place.
    EXPECT_EQ(vga.plane_byte(0, 0), 0);
    vga.read_text(after);
    EXPECT_EQ(after[0], 0x20);
}

}  // namespace
}  // namespace zozo::platform
