/*
 * Checks that a FileSource given a length hands out bytes up to that length, throws a zozo::Error
 * naming its file when the file has since lost bytes, and answers 0 once the length is used up.
 */
#include "cli/file_io.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/failure.hpp"
#include "platform/file.hpp"
#include "support/process.hpp"

namespace zozo::cli {
namespace {

using test::ExitCode;
using test::Failure;

using test::TempDir;
using test::write_file;

TEST(FileSource, ASourceThatShrinksIsItsFileError) {
    TempDir dir;
    write_file(dir / "vga.bin", std::vector<std::uint8_t>(100000, 0x90));
    platform::File file;
    ASSERT_TRUE(file.open_read((dir / "vga.bin").string()));
    FileSource source(file, "vga.bin", 100000);
    EXPECT_EQ(source.size(), 100000u);
    std::vector<std::uint8_t> buf(70000);
    EXPECT_EQ(source.read_at(0, buf.data(), buf.size()), 70000u);
    std::filesystem::resize_file(dir / "vga.bin", 80000);
    try {
        // The file now ends at 80000, so of the 30000 bytes still owed from 70000 on, 20000 are
        // gone. The loop ends without an exception only when a read returns 0, and then
        // ADD_FAILURE reports the silence.
        for (std::uint64_t pos = 70000; source.read_at(pos, buf.data(), buf.size()) > 0; pos += buf.size()) {
        }
        ADD_FAILURE() << "the missing bytes went unnoticed";
    } catch (const zozo::Error&) {
        const test::Failure f = test::current_failure();
        EXPECT_TRUE(f.has_file());
        EXPECT_EQ(f.file_name(), "vga.bin");
        EXPECT_EQ(f.code(), ExitCode::FileIo);
    }
    // At the end of the length taken, a read gives 0 without failing.
    write_file(dir / "small.bin", std::vector<std::uint8_t>(10, 1));
    platform::File small;
    ASSERT_TRUE(small.open_read((dir / "small.bin").string()));
    FileSource whole(small, "small.bin", 10);
    EXPECT_EQ(whole.size(), 10u);
    EXPECT_EQ(whole.read_at(0, buf.data(), buf.size()), 10u);
    EXPECT_EQ(whole.read_at(10, buf.data(), buf.size()), 0u);
}

}  // namespace
}  // namespace zozo::cli
