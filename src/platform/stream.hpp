#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/io_status.hpp"

namespace zozo::platform {

// A buffered binary file stream that writes a File: a work file or the
// output. It carries the path it was opened with and the name under which
// its failures are reported (the command-line name of the file).
class Stream {
public:
    static constexpr std::size_t buffer_size = 1u << 16;

    Stream() = default;
    ~Stream();
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Takes over an open file. The buffer is obtained first: when that
    // fails (std::bad_alloc) `file` is left to the caller as it was.
    void adopt(File&& file, std::string path, std::string name);

    bool is_open() const { return file_.is_open(); }
    File& file() { return file_; }
    // The reason of the last failed operation.
    const IoStatus& last_error() const { return last_error_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

    // Positions the stream; fails only on a closed stream.
    bool seek(std::uint64_t offset);
    std::uint64_t tell() const { return buf_start_ + cur_; }
    // Size of the open file, pending writes included.
    std::optional<std::uint64_t> size();

    // Writes n bytes; returns the number accepted (short only on a write error).
    std::size_t write(const void* src, std::size_t n);

    bool flush();
    // Whether written bytes wait in the buffer for a flush.
    bool has_pending_writes() const { return writing_ && buf_len_ > 0; }
    bool sync();   // flush, then fsync
    bool close();  // flush and close; false if anything failed

private:
    bool start_writing();
    bool write_out(const std::uint8_t* p, std::size_t n, std::uint64_t at);

    File file_;
    IoStatus last_error_;
    std::string path_;
    std::string name_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t buf_start_ = 0;  // file offset of buf_[0]
    std::size_t buf_len_ = 0;      // valid (reading) or pending (writing) bytes
    std::size_t cur_ = 0;          // index of the stream position in buf_
    bool writing_ = false;
    bool failed_ = false;
};

}  // namespace zozo::platform
