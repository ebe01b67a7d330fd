// The bundled sample ROM: a chain whose compressed modules all expand to
// their Expanded length, one logo module, one VGA BIOS module of footprint
// 0x8000, every module inside the image.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "lh5/decoder.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

TEST(SampleRom, ChainOfSoundModules) {
    const std::vector<std::uint8_t> rom =
        read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    ASSERT_EQ(rom.size(), 0x40000u);
    const std::uint32_t mask = 0x3FFFF;
    int logos = 0, vgas = 0, modules = 0;
    for (std::uint32_t pos = u32_at(rom, 0x3E000 + 119) & mask; pos != 0 && modules < 100;
         pos = u32_at(rom, pos) & mask) {
        ++modules;
        const std::uint8_t type = rom[pos + 8];
        const std::uint8_t method = rom[pos + 10];
        const std::uint32_t expanded = u32_at(rom, pos + 15);
        const std::uint32_t compressed = u32_at(rom, pos + 19);
        const std::uint32_t footprint = u32_at(rom, pos + 23);
        ASSERT_LE(std::size_t{pos} + 27 + footprint, rom.size()) << std::hex << pos;
        ASSERT_LE(compressed, footprint) << std::hex << pos;
        if (method == 5) {
            const std::vector<std::uint8_t> payload(rom.begin() + pos + 27, rom.begin() + pos + 27 + compressed);
            EXPECT_EQ(lh5::decode_payload(payload).size(), expanded) << std::hex << pos;
        } else {
            EXPECT_EQ(method, 0) << std::hex << pos;
        }
        if (type == 'L') ++logos;
        if (type == 'R') {
            ++vgas;
            EXPECT_EQ(footprint, 0x8000u);
        }
    }
    EXPECT_EQ(modules, 5);
    EXPECT_EQ(logos, 1);
    EXPECT_EQ(vgas, 1);
}

}  // namespace
}  // namespace zozo::test
