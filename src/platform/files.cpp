/*
 * Finds, opens and replaces files by name through POSIX calls. Work files go through
 * open_nofollow() and are then handed to a Stream, which takes over the descriptor. OutputFile
 * expects create(), writes through stream(), then commit(); its temp_path_ is non-empty exactly
 * while a temporary file is waiting to be renamed or removed, and discard() relies on that.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zozo::platform {

std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

int open_nofollow(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // The open descriptor is examined, not the name, so the answer holds for the very file that
    // was opened.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string directory_of(const std::string& path) {
    // "out/a.img" gives "out", "a.img" gives "." and "/a.img" gives "/".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool create_work_file(Stream& stream, const std::string& path, std::string name) {
    int fd = open_nofollow(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    stream.adopt(fd, path, std::move(name));
    return true;
}

bool reopen_work_file(Stream& stream, const std::string& path, std::string name) {
    int fd = open_nofollow(path, O_RDONLY);
    if (fd < 0) return false;
    stream.adopt(fd, path, std::move(name));
    return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::create(const std::string& target, std::string name) {
    discard();
    target_ = target;
    std::string pattern = target + ".XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return false;
    temp_path_ = buf.data();
    // The finished file gets the mode a newly created file would get, or the
    // mode of the file it replaces.
    mode_t mode;
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives
        // mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // mkostemp creates the file with access for its owner only, hence the explicit mode.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        return false;
    }
    stream_.adopt(fd, temp_path_, std::move(name));
    return true;
}

bool OutputFile::commit() {
    if (!stream_.is_open()) return false;
    bool ok = stream_.sync();
    // close() comes first in the expression so that it runs even when the sync failed.
    ok = stream_.close() && ok;
    // The rename waits for a successful sync and close, so a failure up to here leaves the old
    // target in place.
    if (ok && ::rename(temp_path_.c_str(), target_.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
        return false;
    }
    // The temporary name no longer exists, and clearing it keeps a later discard() from unlinking
    // that path.
    temp_path_.clear();
    // Make the rename itself durable.
    int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so a directory that cannot be opened or synced does not
    // change the result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void OutputFile::discard() {
    if (stream_.is_open()) stream_.close();
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

}  // namespace zozo::platform
