#include "platform/dos_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/memory.hpp"

namespace zozo::platform {

namespace {

int open_retrying(const char* path, int flags) {
    int fd;
    do {
        fd = ::open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

DosFile::~DosFile() { close(); }

DosFile::DosFile(DosFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Keeps `fd` if it names a regular file; anything else (a directory, a device,
// a pipe) is refused. O_NONBLOCK on the open keeps a pipe from blocking it; on
// a regular file the flag has no effect.
bool DosFile::adopt_regular(int fd) {
    if (fd < 0) return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool DosFile::open_read(const std::string& path) {
    close();
    return adopt_regular(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

bool DosFile::create(const std::string& path) {
    close();
    // Truncated only after the check, so that a non-regular file is left alone.
    if (!adopt_regular(open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)))
        return false;
    int rc;
    do {
        rc = ::ftruncate(fd_, 0);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close();
        return false;
    }
    return true;
}

std::optional<std::size_t> DosFile::read(void* dest, std::size_t count) {
    if (fd_ < 0) return std::nullopt;
    auto* p = static_cast<std::uint8_t*>(dest);
    std::size_t done = 0;
    while (done < count) {
        ssize_t r = ::read(fd_, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

bool DosFile::seek(std::uint32_t offset) {
    if (fd_ < 0) return false;
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool DosFile::write(const void* src, std::size_t count) {
    if (fd_ < 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (done < count) {
        ssize_t w = ::write(fd_, p + done, count - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool DosFile::close() {
    if (fd_ < 0) return true;
    int fd = std::exchange(fd_, -1);
    // The descriptor is released even when close reports EINTR; retrying could
    // close a descriptor that another open has since been given.
    return ::close(fd) == 0;
}

std::vector<std::uint8_t> obtain_memory_block(std::uint16_t paragraphs) {
    return checked_alloc(static_cast<std::size_t>(paragraphs) * 16);
}

}  // namespace zozo::platform
