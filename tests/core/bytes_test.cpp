/*
 * Checks that values are stored lowest byte first and read back unchanged, and that byte_sum keeps
 * eight bits: 0x2C1 becomes 0xC1.
 */
#include <gtest/gtest.h>

#include "core/bytes.hpp"

namespace zozo {
namespace {

TEST(Bytes, LittleEndianRoundTripAndSum) {
    std::uint8_t b[6] = {};
    put_u32le(b, 0x12345678u);
    put_u16le(b + 4, 0xBEEF);
    EXPECT_EQ(b[0], 0x78);
    EXPECT_EQ(b[3], 0x12);
    EXPECT_EQ(get_u32le(b), 0x12345678u);
    EXPECT_EQ(get_u16le(b + 4), 0xBEEF);
    EXPECT_EQ(byte_sum(b, 6), static_cast<std::uint8_t>(0x78 + 0x56 + 0x34 + 0x12 + 0xEF + 0xBE));
}

}  // namespace
}  // namespace zozo
