#pragma once

// The format code's readers and sinks backed by the run's files. Every
// failure is the file's "File I/O error" under the name the command line
// gave it, with the reason on the detail line.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/failure.hpp"
#include "core/byte_io.hpp"
#include "core/image_reader.hpp"
#include "platform/file.hpp"
#include "platform/io_status.hpp"
#include "platform/stream.hpp"

namespace zozo::cli {

// The detail line of a file whose size changed after it was taken.
inline constexpr const char* changed_size_detail = "The file changed size while it was read";

// The file error of `name` for a failed operation, its reason as the detail.
FileError file_failure(const std::string& name, const platform::IoStatus& status);

// Random access to the first `size` bytes of an open file, the size taken
// when the run began. Past it the data ends; a read before it that falls
// short means the file has shrunk since, which is its error.
class FileSource : public ByteSource {
public:
    FileSource(platform::File& file, std::string name, std::uint64_t size)
        : file_(file), name_(std::move(name)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override;
    const std::string& name() const override { return name_; }
    void check_size() const override;
    std::optional<SystemFile> system_file() const override { return SystemFile{file_.native()}; }

private:
    platform::File& file_;
    std::string name_;
    std::uint64_t size_;
};

// Writes through a stream; takes the bytes of a file source by a copy inside
// the system.
class StreamSink : public ByteSink {
public:
    explicit StreamSink(platform::Stream& stream) : stream_(stream) {}
    void write(const std::uint8_t* bytes, std::size_t count) override;
    bool write_from(ByteSource& source, std::uint64_t pos, std::uint64_t count) override;

private:
    platform::Stream& stream_;
};

// Everything the run has written to its output, read back through the
// output's own descriptor for the check before it is put in place. An output
// whose length is not `expected_size` already fails the check.
class WrittenImage {
public:
    WrittenImage(platform::Stream& out, std::uint32_t expected_size);
    FileSource file;
    ImageReader reader;
};

// Size of an open input file as a 32-bit count; a file that cannot be
// examined, or of 4 GiB or more, is the file error of `name`.
std::uint32_t checked_file_size(platform::File& file, const std::string& name);
// The file error of `name` unless its open file still has `size` bytes.
void check_size_unchanged(platform::File& file, std::uint64_t size, const std::string& name);
// Size of an open stream's file, pending writes included, as a 32-bit count.
std::uint32_t checked_stream_size(platform::Stream& stream);
void checked_write(platform::Stream& stream, const void* src, std::size_t count);
void checked_flush(platform::Stream& stream);

}  // namespace zozo::cli
