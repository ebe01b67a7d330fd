/*
 * Gathers sequential writes in a 64 KiB buffer and passes them to a File at explicit offsets. The
 * stream position is the sum of buf_start_ and cur_; write() appends at it, and flush() empties
 * the buffer and leaves writing mode. A failed write sets failed_, which makes later flushes
 * report failure too. The destructor does not flush, so call close() and check its result.
 */
#include "platform/stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zozo::platform {

Stream::~Stream() = default;

Stream::Stream(Stream&& other) noexcept { *this = std::move(other); }

Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        buf_ = std::move(other.buf_);
        buf_start_ = other.buf_start_;
        buf_len_ = other.buf_len_;
        cur_ = other.cur_;
        writing_ = other.writing_;
        failed_ = other.failed_;
        last_error_ = other.last_error_;
    }
    return *this;
}

// Flush or close a stream in use first: bytes still pending for the previous file are dropped
// here.
void Stream::adopt(File&& file, std::string path, std::string name) {
    std::vector<std::uint8_t> buffer(buffer_size, 0);
    file_ = std::move(file);
    path_ = std::move(path);
    name_ = std::move(name);
    buf_ = std::move(buffer);
    buf_start_ = 0;
    buf_len_ = 0;
    cur_ = 0;
    writing_ = false;
    failed_ = false;
    last_error_ = {};
}

bool Stream::seek(std::uint64_t offset) {
    if (!file_.is_open()) return false;
    if (writing_) {
        // Seeking to the current position keeps the buffer: with buf_start_ 1000 and 24 bytes
        // pending, seek(1024) writes nothing.
        if (offset == buf_start_ + cur_) return true;
        if (!flush()) return false;
        buf_start_ = offset;
        buf_len_ = cur_ = 0;
        return true;
    }
    if (offset >= buf_start_ && offset <= buf_start_ + buf_len_) {
        cur_ = static_cast<std::size_t>(offset - buf_start_);
    } else {
        buf_start_ = offset;
        buf_len_ = cur_ = 0;
    }
    return true;
}

std::optional<std::uint64_t> Stream::size() {
    if (!file_.is_open()) return std::nullopt;
    std::uint64_t size = 0;
    if (!file_.size(size)) return std::nullopt;
    // Pending bytes may reach past the end on disk: a 100-byte file with 20 bytes pending at
    // offset 90 counts as 110.
    if (writing_ && buf_start_ + buf_len_ > size) size = buf_start_ + buf_len_;
    return size;
}

bool Stream::start_writing() {
    if (!file_.is_open()) return false;
    if (!writing_) {
        buf_start_ += cur_;
        buf_len_ = cur_ = 0;
        writing_ = true;
    }
    return true;
}

bool Stream::write_out(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    const IoStatus status = file_.write_at(at, p, n);
    if (!status) {
        failed_ = true;
        last_error_ = status;
        return false;
    }
    return true;
}

// The count covers bytes merely buffered, so a later flush can still fail for them. With 10 bytes
// pending, a write of 70000 first fills the buffer with 65526, flushes, then buffers the other
// 4474.
std::size_t Stream::write(const void* src, std::size_t n) {
    if (!start_writing()) return 0;
    const auto* in = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (done < n) {
        if (buf_len_ == buf_.size()) {
            // A successful flush ends writing mode, so it must be entered again before more bytes
            // are buffered.
            if (!flush() || !start_writing()) return done;
        }
        if (buf_len_ == 0 && n - done >= buf_.size()) {
            // Large writes bypass the buffer.
            std::size_t chunk = n - done;
            if (!write_out(in + done, chunk, buf_start_)) return done;
            buf_start_ += chunk;
            done += chunk;
            continue;
        }
        std::size_t take = std::min(n - done, buf_.size() - buf_len_);
        std::memcpy(buf_.data() + buf_len_, in + done, take);
        buf_len_ += take;
        cur_ = buf_len_;
        done += take;
    }
    return done;
}

bool Stream::flush() {
    if (!file_.is_open()) return false;
    if (writing_ && buf_len_ > 0) {
        bool ok = write_out(buf_.data(), buf_len_, buf_start_);
        // Advances even after a failed write: the bytes are dropped, not retried, and tell() stays
        // unchanged.
        buf_start_ += buf_len_;
        buf_len_ = cur_ = 0;
        if (!ok) return false;
    }
    if (writing_) {
        // The buffer is empty now.
        buf_start_ += cur_;
        buf_len_ = cur_ = 0;
        writing_ = false;
    }
    return !failed_;
}

bool Stream::sync() {
    if (!flush()) return false;
    const IoStatus status = file_.sync();
    if (!status) last_error_ = status;
    return status.ok();
}

bool Stream::close() {
    if (!file_.is_open()) return false;
    bool ok = flush();
    // The file is closed even when the flush failed; ok keeps that earlier failure for the caller.
    const IoStatus status = file_.close();
    if (!status) {
        last_error_ = status;
        ok = false;
    }
    buf_.clear();
    buf_.shrink_to_fit();
    buf_len_ = cur_ = 0;
    writing_ = false;
    return ok;
}

}  // namespace zozo::platform
