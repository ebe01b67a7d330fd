#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <vector>

#include "platform/file.hpp"
#include "platform/output_file.hpp"
#include "platform/stream.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::platform {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Opens a work file as the run does, under `name`.
bool open_work(Stream& s, const std::string& path, const std::string& name) {
    // The File is moved into the stream only once it is open; on failure `s` is left as it was.
    File file;
    if (!file.open_work(path)) return false;
    s.adopt(std::move(file), path, name);
    return true;
}

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts later stretches, so data from a
    // wrong block shows: byte 0 is 0, but byte 256 is 1793 mod 256 = 1.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(Stream, WritesAfterASeekLandThere) {
    TempDir dir;
    Stream s;
    ASSERT_TRUE(open_work(s, (dir / "work").string(), "WORK"));
    const auto data = pattern(200000);
    ASSERT_EQ(s.write(data.data(), data.size()), data.size());
    ASSERT_TRUE(s.seek(100));
    ASSERT_EQ(s.write("abc", 3), std::size_t{3});
    EXPECT_EQ(s.size(), data.size());
    EXPECT_EQ(s.tell(), 103u);
    ASSERT_EQ(s.write("z", 1), std::size_t{1});  // lands at 103
    ASSERT_TRUE(s.close());
    auto back = read_file(dir / "work");
    ASSERT_EQ(back.size(), data.size());
    EXPECT_EQ(back[99], data[99]);
    EXPECT_EQ(back[100], 'a');
    EXPECT_EQ(back[102], 'c');
    EXPECT_EQ(back[103], 'z');
    EXPECT_EQ(back[104], data[104]);
    EXPECT_EQ(s.name(), "WORK");
}

TEST(Stream, WritesOfMixedSizesLandInOrder) {
    TempDir dir;
    Stream s;
    ASSERT_TRUE(open_work(s, (dir / "work").string(), "WORK"));
    const auto data = pattern(5 * Stream::buffer_size);
    // Sizes that fill the buffer part-way through a call, bypass it, and fill it byte by byte.
    const std::size_t sizes[] = {0x8000, 0x10000, 0x100, 1, Stream::buffer_size - 0x101, 3 * Stream::buffer_size};
    std::size_t at = 0;
    for (std::size_t n : sizes) {
        n = std::min(n, data.size() - at);
        ASSERT_EQ(s.write(data.data() + at, n), std::size_t{n});
        at += n;
    }
    for (; at < data.size(); ++at) ASSERT_EQ(s.write(data.data() + at, 1), std::size_t{1});
    ASSERT_TRUE(s.close());
    EXPECT_EQ(read_file(dir / "work"), data);
}

TEST(OutputFile, CommitRenamesAndDiscardLeavesTargetAlone) {
    TempDir dir;
    const auto target = (dir / "out.rom").string();
    write_file(target, std::string("old"));
    {
        // Leaves scope without a commit, so its destructor has to remove the temporary file and
        // keep the old target.
        OutputFile out;
        ASSERT_TRUE(out.create(target, "out.rom"));
        ASSERT_EQ(out.stream().write("partial", 7), std::size_t{7});
        EXPECT_EQ(dir.entries().size(), 2u);  // target and the temporary file
    }  // discarded
    EXPECT_EQ(read_file(target), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.rom"});

    OutputFile out;
    ASSERT_TRUE(out.create(target, "out.rom"));
    ASSERT_EQ(out.stream().write("new image", 9), std::size_t{9});
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(read_file(target).size(), 9u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.rom"});
}

TEST(Files, WorkFilesRefuseSymbolicLinks) {
    TempDir dir;
    ZOZO_REQUIRE_SYMLINKS(dir.path());
    write_file(dir / "victim", std::string("keep"));
    std::filesystem::create_symlink("victim", dir / "DROVWORK.TMP");
    Stream s;
    EXPECT_FALSE(open_work(s, (dir / "DROVWORK.TMP").string(), "DROVWORK.TMP"));
    // Still four bytes: the refused open did not empty the file the link points to.
    EXPECT_EQ(read_file(dir / "victim").size(), 4u);
}

}  // namespace
}  // namespace zozo::platform
