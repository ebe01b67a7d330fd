// The copy of lodepng the build compiles is Debian's: its header equals the
// one liblodepng-dev installs (which ships no source to build for every
// target, hence the copy).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::test {
namespace {

TEST(LodepngCopy, HeaderIsDebians) {
    const std::filesystem::path installed = "/usr/include/lodepng.h";
    ZOZO_REQUIRE_FILE(installed);
    const auto copy = read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "third_party" / "lodepng" / "lodepng.h");
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(copy == read_file(installed)) << "third_party/lodepng/lodepng.h differs from " << installed;
}

}  // namespace
}  // namespace zozo::test
