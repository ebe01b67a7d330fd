/*
 * Checks the emulated display behind Screen: its start-up state, planar window writes, DAC
 * loading, mode sets, and saving and restoring state. Each test builds its own Screen, so no state
 * passes between tests, but inside a test the order of calls matters, since the map mask, the DAC
 * index and the mode set by one call decide what the next one does. Results are read back through
 * plane_byte, pixel, dac and read_text. The last test covers the free function dac_to_8bit, which
 * widens six-bit colour components.
 */
#include "logo/screen.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zozo::logo {
namespace {

TEST(Screen, StartsInTextModeWithTheStandardSixteenColours) {
    Screen screen;
    EXPECT_EQ(screen.current_mode(), 0x5003);  // mode 03h, 80 columns

    // Colour values 0-15 through the attribute mapping, with the colours a
    // mode set loads: 0 and 42 for the normal, 21 and 63 for the bright ones.
    const DacColour expected[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    const std::uint8_t registers[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (std::uint8_t i = 0; i < 16; ++i) {
        EXPECT_EQ(Screen::palette_register(i), registers[i]) << int(i);
        EXPECT_EQ(screen.dac(registers[i]), expected[i]) << int(i);
    }
    EXPECT_EQ(screen.dac(0x06), (DacColour{42, 42, 0}));  // not the brown of colour 6
    EXPECT_EQ(screen.dac(0x40), (DacColour{0, 0, 0}));

    // Text memory alternates character and attribute bytes, so even indexes hold the blank 0x20
    // and odd ones, up to 7999, the attribute 0x07.
    Screen::TextScreen text;
    screen.read_text(text);
    EXPECT_EQ(text[0], 0x20);
    EXPECT_EQ(text[1], 0x07);
    EXPECT_EQ(text[7999], 0x07);
}

TEST(Screen, MapMaskSelectsThePlanesAWindowWriteReaches) {
    Screen screen;
    const std::vector<std::uint8_t> bytes = {0x80, 0x01};
    screen.write_window(0, bytes);  // text mode: the window is not mapped
    screen.set_mode(Screen::graphics_mode);
    EXPECT_EQ(screen.current_mode(), 0x5012);
    // Still 0 shows that the 0x80 written in text mode did not reach plane 0.
    EXPECT_EQ(screen.plane_byte(0, 0), 0);

    screen.set_map_mask(0x05);  // planes 0 and 2
    screen.write_window(81, bytes);
    screen.set_map_mask(0x08);
    // Overlaps the second byte of the write before. Plane 3 gets 0x80 at offset 82 and 0x01 at 83,
    // while planes 0 and 2 must keep their 0x01 at 82, as the mask leaves them out.
    screen.write_window(82, bytes);
    for (unsigned p = 0; p < 4; ++p) {
        EXPECT_EQ(screen.plane_byte(p, 81), p == 0 || p == 2 ? 0x80 : 0) << p;
        EXPECT_EQ(screen.plane_byte(p, 82), p == 0 || p == 2 ? 0x01 : p == 3 ? 0x80 : 0) << p;
    }
    // Offset 81 is row 1, pixels 8-15; bit 7 is the leftmost pixel and plane 3
    // the most significant bit of the colour value.
    EXPECT_EQ(screen.pixel(8, 1), 5);
    EXPECT_EQ(screen.pixel(9, 1), 0);
    // Pixel 16 is bit 7 of byte 82, set in plane 3 only, hence 8. Pixel 23 is bit 0 of the same
    // byte, set in planes 0 and 2, hence 1 + 4 = 5.
    EXPECT_EQ(screen.pixel(16, 1), 8);
    EXPECT_EQ(screen.pixel(23, 1), 5);
    EXPECT_EQ(screen.pixel(31, 1), 8);
    EXPECT_EQ(screen.pixel_colour(16, 1), (DacColour{21, 21, 21}));
}

TEST(Screen, WindowWritesPastTheFrameAreDropped) {
    Screen screen;
    screen.set_mode(Screen::graphics_mode);
    const std::vector<std::uint8_t> bytes(20, 0xFF);
    // Only the first 10 of the 20 bytes fit; the other 10 fall beyond the plane.
    screen.write_window(Screen::plane_size - 10, bytes);
    screen.write_window(Screen::plane_size, bytes);
    // In 32-bit arithmetic this offset plus 16 is 0, so a bounds check that adds offset and length
    // could wrap and let the last four bytes land at the top of the frame.
    screen.write_window(0xFFFFFFF0u, bytes);
    EXPECT_EQ(screen.plane_byte(0, Screen::plane_size - 11), 0);
    EXPECT_EQ(screen.plane_byte(3, Screen::plane_size - 10), 0xFF);
    EXPECT_EQ(screen.plane_byte(3, Screen::plane_size - 1), 0xFF);
    EXPECT_EQ(screen.pixel(639, 479), 15);
    EXPECT_EQ(screen.pixel(0, 0), 0);  // nothing came round to the top
}

TEST(Screen, DacPortsLoadConsecutiveRegistersAtSixBits) {
    Screen screen;
    screen.write_dac_index(0xFF);
    // Three writes fill one register, red first, and then the index moves on. Only the low six
    // bits count: 0xC3 becomes 3.
    for (std::uint8_t v : {1, 2, 0xC3, 4, 5, 6}) screen.write_dac_data(v);
    EXPECT_EQ(screen.dac(0xFF), (DacColour{1, 2, 3}));
    EXPECT_EQ(screen.dac(0x00), (DacColour{4, 5, 6}));  // the index wraps round
    screen.write_dac_data(9);                            // red of register 1 only
    // Green and blue keep 0 and 42 from the mode set, so a component takes effect without waiting
    // for the full triple.
    EXPECT_EQ(screen.dac(0x01), (DacColour{9, 0, 42}));
}

TEST(Screen, ModeSetClearsMemoryAndPaletteWhileStateRestoreKeepsMemory) {
    Screen screen;
    Screen::TextScreen text;
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>(i * 7);
    screen.write_text(text);
    screen.write_dac_index(0x07);
    for (std::uint8_t v : {10, 20, 30}) screen.write_dac_data(v);
    screen.set_map_mask(0x02);

    std::vector<std::uint8_t> state(std::size_t{screen.state_blocks()} * Screen::state_block_size);
    screen.save_state(state);

    screen.set_mode(Screen::graphics_mode);
    Screen::TextScreen after;
    screen.read_text(after);
    EXPECT_NE(after, text);
    EXPECT_EQ(screen.dac(0x07), (DacColour{42, 42, 42}));
    EXPECT_EQ(screen.map_mask(), 0x0F);
    // Written after save_state, so finding 0xAA again after restore_state proves that plane memory
    // is not part of the saved state.
    const std::vector<std::uint8_t> bytes = {0xAA};
    screen.write_window(0, bytes);

    screen.set_mode(0x13);  // not offered: nothing changes
    EXPECT_EQ(screen.current_mode(), 0x5012);
    EXPECT_EQ(screen.plane_byte(0, 0), 0xAA);

    screen.restore_state(state);
    EXPECT_EQ(screen.current_mode(), 0x5003);
    EXPECT_EQ(screen.dac(0x07), (DacColour{10, 20, 30}));
    EXPECT_EQ(screen.map_mask(), 0x02);
    EXPECT_EQ(screen.plane_byte(0, 0), 0xAA);

    // Unlike restore_state, a mode set wipes the planes and the text, even when the mode is
    // already the current one.
    screen.set_mode(Screen::text_mode);
    EXPECT_EQ(screen.plane_byte(0, 0), 0);
    screen.read_text(after);
    EXPECT_EQ(after[0], 0x20);
}

TEST(Screen, DacComponentsShowAsEightBitValues) {
    // The expected values follow v * 4 + v / 16 in whole numbers: 42 gives 168 + 2 = 170, and 63
    // gives 252 + 3 = 255, so full intensity stays full.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 0}, {1, 4}, {21, 85}, {42, 170}, {62, 251}, {63, 255}};
    for (auto [six, eight] : cases) EXPECT_EQ(dac_to_8bit(six), eight) << int(six);
    for (int v = 0; v < 64; ++v) EXPECT_NEAR(dac_to_8bit(static_cast<std::uint8_t>(v)), v * 255.0 / 63, 2.0) << v;
}

}  // namespace
}  // namespace zozo::logo
