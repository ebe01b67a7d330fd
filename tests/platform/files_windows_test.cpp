// What the Windows side of the file functions does beyond the shared rules:
// the wait for a work file held by another handle, and device names.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "platform/os.hpp"
#include "support/process.hpp"

namespace zozo::platform {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// A work file that another run holds is waited for, once told; then the
// file of that name is the waiting run's, empty.
TEST(WindowsFiles, AWorkFileHeldElsewhereIsWaitedForThenTakenOver) {
    for (const bool holder_removes_name : {false, true}) {
        SCOPED_TRACE(holder_removes_name ? "the holder deletes the name" : "the holder only lets go");
        TempDir dir;
        const std::string path = (dir / "DROVWORK.TMP").string();
        File held;
        ASSERT_TRUE(held.open_work(path));
        ASSERT_TRUE(held.write_at(0, "in use", 6));
        os::FileId held_id;
        ASSERT_TRUE(os::file_id(held.native(), held_id));

        std::atomic<int> told{0};
        std::thread holder([&] {
            // Lets go after 5 s at the latest, so that a wait never told of
            // fails the test below instead of hanging it.
            for (int ms = 0; told.load() == 0 && ms < 5000; ++ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (holder_removes_name) {
                EXPECT_TRUE(os::remove_if_same(path, held_id));
            }
            held.close();
        });
        File waiting;
        const IoStatus opened = waiting.open_work(path, [&] { ++told; });
        holder.join();
        ASSERT_TRUE(opened) << opened.reason();
        EXPECT_EQ(told.load(), 1);
        std::uint64_t size = 1;
        ASSERT_TRUE(waiting.size(size));
        EXPECT_EQ(size, 0u);
        // (Whether a deleted name got a new file cannot be told under wine,
        // which keeps a deleted name until the file's last handle is closed.)
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"DROVWORK.TMP"});
    }
}

TEST(WindowsFiles, DeviceNamesAreNotFiles) {
    TempDir dir;
    for (const std::string name : {"NUL", "CON"}) {
        File f;
        EXPECT_FALSE(f.open_read(name)) << name;
        EXPECT_FALSE(f.open_work(name)) << name;
        EXPECT_FALSE(os::same_file(name, name)) << name;
    }
    write_file(dir / "rom.bin", std::string("x"));
    EXPECT_FALSE(os::same_file((dir / "rom.bin").string(), "NUL"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"rom.bin"});
}

}  // namespace
}  // namespace zozo::platform
