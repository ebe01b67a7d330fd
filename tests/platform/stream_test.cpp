/*
 * Tests buffered reading and writing through Stream, the replace-on-commit behaviour of
 * OutputFile, and the refusal of work files that are symbolic links. Each test works in its own
 * TempDir and compares what it reads back with known bytes. Sizes are built from
 * Stream::buffer_size, so the cases keep crossing buffer edges if that constant changes. Written
 * files are closed or committed before their content is checked on disk, because data may still
 * sit in the buffer until then.
 */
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

TEST(Stream, ReadsSeeksAndRereadsAcrossBufferBoundaries) {
    TempDir dir;
    const auto data = pattern(3 * Stream::buffer_size + 123);
    write_file(dir / "in", data);
    Stream s;
    ASSERT_TRUE(s.open_read((dir / "in").string(), "in"));
    // Byte-wise scan with a step back, as the signature searches do.
    for (std::size_t i = 0; i + 4 < data.size(); i += 3) {
        ASSERT_TRUE(s.seek(i));
        ASSERT_EQ(s.get(), data[i]);
        std::uint8_t four[4];
        ASSERT_EQ(s.read(four, 4), 4u);
        ASSERT_EQ(four[3], data[i + 4]);
    }
    ASSERT_TRUE(s.seek(data.size() - 2));
    std::vector<std::uint8_t> tail(10);
    // A read that meets the end returns the count it got, here 2 of 10; get() then reports the end
    // as -1.
    EXPECT_EQ(s.read(tail.data(), tail.size()), 2u);
    EXPECT_EQ(s.get(), -1);
    // A large read goes straight to the destination.
    ASSERT_TRUE(s.seek(5));
    std::vector<std::uint8_t> big(2 * Stream::buffer_size);
    ASSERT_EQ(s.read(big.data(), big.size()), big.size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), data.begin() + 5));
    // Checks that the position is right after the large read too, not just the bytes.
    EXPECT_EQ(s.get(), data[5 + big.size()]);
}

TEST(Stream, MixedWritesSeeksAndReads) {
    TempDir dir;
    Stream s;
    ASSERT_TRUE(open_work(s, (dir / "work").string(), "WORK"));
    const auto data = pattern(200000);
    ASSERT_EQ(s.write(data.data(), data.size()), data.size());
    ASSERT_TRUE(s.seek(100));
    ASSERT_EQ(s.write("abc", 3), std::size_t{3});
    // Reads back without closing, so the bytes just written at 100 to 102 must be seen between the
    // old ones at 99 and 103. The read ends at 104, where the put below writes.
    ASSERT_TRUE(s.seek(99));
    std::uint8_t five[5];
    ASSERT_EQ(s.read(five, 5), 5u);
    EXPECT_EQ(five[0], data[99]);
    EXPECT_EQ(five[1], 'a');
    EXPECT_EQ(five[3], 'c');
    EXPECT_EQ(five[4], data[103]);
    // Overwriting inside the file must not make it longer.
    EXPECT_EQ(s.size(), data.size());
    ASSERT_TRUE(s.put('z'));  // lands at 104
    ASSERT_TRUE(s.close());
    auto back = read_file(dir / "work");
    ASSERT_EQ(back.size(), data.size());
    EXPECT_EQ(back[104], 'z');
    EXPECT_EQ(back[105], data[105]);

    Stream r;
    ASSERT_TRUE(r.open_read((dir / "work").string(), "WORK"));
    std::vector<std::uint8_t> all(data.size() + 1);
    EXPECT_EQ(r.read(all.data(), all.size()), data.size());  // short at the end, not more
    EXPECT_EQ(r.name(), "WORK");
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
        // Keeps the listed sizes within the data, whatever buffer_size is; the loop after this one
        // writes what may be left.
        n = std::min(n, data.size() - at);
        if (n == 1) {
            ASSERT_TRUE(s.put(data[at]));
        } else {
            ASSERT_EQ(s.write(data.data() + at, n), std::size_t{n});
        }
        at += n;
    }
    for (; at < data.size(); ++at) ASSERT_TRUE(s.put(data[at]));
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
