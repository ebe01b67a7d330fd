#pragma once

// Shared pieces of the usercode tests: image files opened as
// streams, failure checks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "platform/console.hpp"
#include "platform/stream.hpp"
#include "support/console_capture.hpp"
#include "support/process.hpp"

namespace zozo::test {

// A file in a temporary directory, opened for reading under its plain name.
class ImageFile {
public:
    ImageFile(const std::vector<std::uint8_t>& bytes, const std::string& name = "rom.bin")
        : name_(name), size_(static_cast<std::uint32_t>(bytes.size())) {
        write_file(dir_ / name, bytes);
        EXPECT_TRUE(stream_.open_read((dir_ / name).string(), name));
    }
    platform::Stream& stream() { return stream_; }
    std::uint32_t size() const { return size_; }
    const std::string& name() const { return name_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string name_;
    std::uint32_t size_;
    platform::Stream stream_;
};

// Runs `action`, which must fail with `message` and `code`; returns the
// failure's file name (empty when it names none).
inline std::string expect_failure(const std::function<void()>& action, const std::string& message, ExitCode code) {
    try {
        action();
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), message);
        EXPECT_EQ(static_cast<int>(f.code()), static_cast<int>(code));
        return f.has_file() ? f.file_name() : std::string();
    }
    ADD_FAILURE() << "expected failure \"" << message << "\"";
    return {};
}

// Equal images; a difference is reported by its first offset, not as a dump.
inline void expect_same_bytes(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "first difference at offset 0x" << std::hex << i << ": 0x" << int{got[i]}
                          << " instead of 0x" << int{want[i]};
            return;
        }
    }
}

}  // namespace zozo::test
