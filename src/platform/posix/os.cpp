// The operating system seam on POSIX systems: files.

#include "platform/os.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/posix/retry.hpp"

namespace zozo::platform::os {

namespace {

int fd_of(NativeFile file) { return static_cast<int>(file); }

IoStatus from_errno(int code) {
    switch (code) {
    case 0: return {};
    case ENOENT:
    case ENOTDIR: return {IoErrc::not_found, code};
    case EISDIR: return {IoErrc::is_directory, code};
    case EACCES:
    case EPERM:
    case EROFS: return {IoErrc::permission_denied, code};
    case ENOSPC:
    case EDQUOT: return {IoErrc::no_space, code};
    case EFBIG: return {IoErrc::too_large, code};
    case ELOOP: return {IoErrc::is_link, code};
    default: return {IoErrc::other, code};
    }
}

IoStatus last_error() { return from_errno(errno); }

// What may be opened: regular files only.
IoStatus check_regular(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return {IoErrc::is_directory, EISDIR};
    return {IoErrc::not_regular, 0};
}

// Opens `path` and keeps the descriptor only if it is a regular file.
// O_NONBLOCK keeps a pipe from blocking the open; on a regular file it has
// no effect.
IoStatus open_regular(const std::string& path, int flags, NativeFile& file) {
    const int fd = retry_on_interrupt([&] { return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666); });
    if (fd < 0) return last_error();
    struct stat st {};
    IoStatus status = ::fstat(fd, &st) == 0 ? check_regular(st) : last_error();
    if (!status) {
        ::close(fd);
        return status;
    }
    file = fd;
    return status;
}

}  // namespace

IoStatus open_read(const std::string& path, NativeFile& file) { return open_regular(path, O_RDONLY, file); }

IoStatus open_work(const std::string& path, NativeFile& file) {
    NativeFile h = no_file;
    // Emptied only once it is known to be a regular file, so that anything
    // else of that name is left alone.
    IoStatus status = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, h);
    if (!status) return status;
    if (retry_on_interrupt([&] { return ::ftruncate(fd_of(h), 0); }) != 0) {
        status = last_error();
        ::close(fd_of(h));
        return status;
    }
    file = h;
    return status;
}

IoStatus create_temp_beside(const std::string& target, NativeFile& file, std::string& temp_path) {
    std::string pattern = target + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return last_error();
    // The finished file gets the mode of the file it replaces, or the mode a
    // newly created file would get.
    mode_t mode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) {
        const IoStatus status = last_error();
        ::close(fd);
        ::unlink(buf.data());
        return status;
    }
    file = fd;
    temp_path = buf.data();
    return {};
}

IoStatus read_at(NativeFile file, std::uint64_t pos, void* dest, std::size_t count, std::size_t& got) {
    got = 0;
    auto* p = static_cast<std::uint8_t*>(dest);
    while (got < count) {
        const ssize_t n = retry_on_interrupt(
            [&] { return ::pread(fd_of(file), p + got, count - got, static_cast<off_t>(pos + got)); });
        if (n < 0) return last_error();
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

IoStatus write_at(NativeFile file, std::uint64_t pos, const void* src, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = retry_on_interrupt(
            [&] { return ::pwrite(fd_of(file), p + done, count - done, static_cast<off_t>(pos + done)); });
        if (n < 0) return last_error();
        if (n == 0) return {IoErrc::no_space, ENOSPC};
        done += static_cast<std::size_t>(n);
    }
    return {};
}

IoStatus file_size(NativeFile file, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return last_error();
    size = static_cast<std::uint64_t>(st.st_size);
    return {};
}

bool copy_range(NativeFile from, std::uint64_t from_pos, NativeFile to, std::uint64_t to_pos, std::uint64_t count,
                std::uint64_t& copied, IoStatus& status) {
    copied = 0;
    status = {};
#if defined(__linux__)
    while (copied < count) {
        auto in = static_cast<off_t>(from_pos + copied);
        auto out = static_cast<off_t>(to_pos + copied);
        const ssize_t n = retry_on_interrupt([&] {
            return ::copy_file_range(fd_of(from), &in, fd_of(to), &out, static_cast<std::size_t>(count - copied), 0);
        });
        if (n < 0) {
            // Not for these files or this system: the caller copies, from
            // where this stopped.
            if (copied == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                                errno == EBADF || errno == EPERM))
                return false;
            status = last_error();
            return true;
        }
        if (n == 0) break;  // `from` ends here
        copied += static_cast<std::uint64_t>(n);
    }
    return true;
#else
    (void)from, (void)from_pos, (void)to, (void)to_pos, (void)count;
    return false;
#endif
}

IoStatus sync(NativeFile file) {
    if (retry_on_interrupt([&] { return ::fsync(fd_of(file)); }) != 0) return last_error();
    return {};
}

IoStatus close(NativeFile file) {
    // The descriptor is released even when close reports EINTR; retrying could
    // close a descriptor that another open has since been given.
    if (::close(fd_of(file)) != 0 && errno != EINTR) return last_error();
    return {};
}

IoStatus size_of(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return last_error();
    const IoStatus status = check_regular(st);
    if (status) size = static_cast<std::uint64_t>(st.st_size);
    return status;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

IoStatus replace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    // Make the rename itself durable.
    const auto slash = to.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return {};
}

void remove(const std::string& path) { ::unlink(path.c_str()); }

std::string describe(int system_code) { return std::strerror(system_code); }

}  // namespace zozo::platform::os
