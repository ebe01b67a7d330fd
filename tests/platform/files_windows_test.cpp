// What the Windows side of the file functions does beyond the shared rules:
// a work file in use by another run is left to it, and device names are not
// files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/os.hpp"
#include "support/process.hpp"

namespace zozo::platform {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(WindowsFiles, AWorkFileInUseIsNeitherOpenedNorEmptied) {
    TempDir dir;
    const std::string path = (dir / "DROVWORK.TMP").string();
    File first;
    ASSERT_TRUE(first.open_work(path));
    ASSERT_TRUE(first.write_at(0, "in use", 6));
    File second;
    const IoStatus refused = second.open_work(path);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(second.is_open());
    std::uint64_t size = 0;
    ASSERT_TRUE(first.size(size));
    EXPECT_EQ(size, 6u);
    ASSERT_TRUE(first.close());
    // Once the first run let go, the file is a work file again: emptied.
    ASSERT_TRUE(second.open_work(path));
    ASSERT_TRUE(second.size(size));
    EXPECT_EQ(size, 0u);
}

TEST(WindowsFiles, DeviceNamesAreNotFiles) {
    TempDir dir;
    for (const std::string name : {"NUL", "CON"}) {
        File f;
        EXPECT_FALSE(f.open_read(name)) << name;
        EXPECT_FALSE(f.open_work(name)) << name;
        std::uint64_t size = 0;
        EXPECT_FALSE(os::size_of(name, size)) << name;
        EXPECT_FALSE(os::same_file(name, name)) << name;
    }
    write_file(dir / "rom.bin", std::string("x"));
    EXPECT_FALSE(os::same_file((dir / "rom.bin").string(), "NUL"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"rom.bin"});
}

}  // namespace
}  // namespace zozo::platform
