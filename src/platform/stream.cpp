#include "platform/stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zozo::platform {

Stream::~Stream() {
    if (fd_ >= 0) ::close(fd_);
}

Stream::Stream(Stream&& other) noexcept { *this = std::move(other); }

Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        buf_ = std::move(other.buf_);
        buf_start_ = other.buf_start_;
        buf_len_ = other.buf_len_;
        cur_ = other.cur_;
        writing_ = other.writing_;
        failed_ = other.failed_;
    }
    return *this;
}

bool Stream::open_read(const std::string& path, std::string name) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    adopt(fd, path, std::move(name));
    return true;
}

void Stream::adopt(int fd, std::string path, std::string name) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    path_ = std::move(path);
    name_ = std::move(name);
    buf_.assign(buffer_size, 0);
    buf_start_ = 0;
    buf_len_ = 0;
    cur_ = 0;
    writing_ = false;
    failed_ = false;
}

bool Stream::seek(std::uint64_t offset) {
    if (fd_ < 0) return false;
    if (writing_) {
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
    if (fd_ < 0) return std::nullopt;
    struct stat st{};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (writing_ && buf_start_ + buf_len_ > size) size = buf_start_ + buf_len_;
    return size;
}

int Stream::get_slow() {
    std::uint8_t byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

std::size_t Stream::read(void* dest, std::size_t n) {
    if (fd_ < 0) return 0;
    if (writing_) {
        if (!flush()) return 0;
    }
    auto* out = static_cast<std::uint8_t*>(dest);
    std::size_t done = 0;
    while (done < n) {
        if (cur_ < buf_len_) {
            std::size_t take = std::min(n - done, buf_len_ - cur_);
            std::memcpy(out + done, buf_.data() + cur_, take);
            cur_ += take;
            done += take;
            continue;
        }
        std::uint64_t pos = buf_start_ + cur_;
        bool direct = n - done >= buf_.size();
        std::uint8_t* target = direct ? out + done : buf_.data();
        std::size_t want = direct ? n - done : buf_.size();
        ssize_t got;
        do {
            got = ::pread(fd_, target, want, static_cast<off_t>(pos));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            if (got < 0) failed_ = true;
            buf_start_ = pos;
            buf_len_ = cur_ = 0;
            break;
        }
        if (direct) {
            done += static_cast<std::size_t>(got);
            buf_start_ = pos + static_cast<std::uint64_t>(got);
            buf_len_ = cur_ = 0;
        } else {
            buf_start_ = pos;
            buf_len_ = static_cast<std::size_t>(got);
            cur_ = 0;
        }
    }
    return done;
}

bool Stream::start_writing() {
    if (fd_ < 0) return false;
    if (!writing_) {
        buf_start_ += cur_;
        buf_len_ = cur_ = 0;
        writing_ = true;
    }
    return true;
}

bool Stream::write_out(const std::uint8_t* p, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        ssize_t put;
        do {
            put = ::pwrite(fd_, p, n, static_cast<off_t>(at));
        } while (put < 0 && errno == EINTR);
        if (put <= 0) {
            failed_ = true;
            return false;
        }
        p += put;
        n -= static_cast<std::size_t>(put);
        at += static_cast<std::uint64_t>(put);
    }
    return true;
}

std::size_t Stream::write(const void* src, std::size_t n) {
    if (!start_writing()) return 0;
    const auto* in = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (done < n) {
        if (buf_len_ == buf_.size()) {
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
    if (fd_ < 0) return false;
    if (writing_ && buf_len_ > 0) {
        bool ok = write_out(buf_.data(), buf_len_, buf_start_);
        buf_start_ += buf_len_;
        buf_len_ = cur_ = 0;
        if (!ok) return false;
    }
    if (writing_) {
        // The buffer is empty now and serves reads as well as writes.
        buf_start_ += cur_;
        buf_len_ = cur_ = 0;
        writing_ = false;
    }
    return !failed_;
}

bool Stream::sync() {
    if (!flush()) return false;
    int rc;
    do {
        rc = ::fsync(fd_);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool Stream::close() {
    if (fd_ < 0) return false;
    bool ok = flush();
    if (::close(fd_) != 0 && errno != EINTR) ok = false;
    fd_ = -1;
    buf_.clear();
    buf_.shrink_to_fit();
    buf_len_ = cur_ = 0;
    writing_ = false;
    return ok;
}

}  // namespace zozo::platform
