// The operating system seam on POSIX systems: files.

#include "platform/os.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/posix/lock_wait.hpp"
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

namespace {

// A work file that is not the user's own is left to its owner, who could
// otherwise change it under the run or hold its lock for ever.
bool foreign(const struct stat& st) { return st.st_uid != ::geteuid(); }

// The one number of a line of /proc/locks, or nothing when it is none.
std::optional<long long> number_of(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// The process that holds a flock lock on the file open as `fd`, as the
// kernel lists it in /proc/locks ("1: FLOCK ADVISORY WRITE 1234 fe:00:5678
// 0 EOF"; waiting locks have "->" after the number). Nothing when the
// system does not tell: no /proc, or a holder outside this process's PID
// namespace (listed as 0).
std::optional<std::uint64_t> flock_holder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const int locks = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (locks < 0) return std::nullopt;
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = retry_on_interrupt([&] { return ::read(locks, buf, sizeof buf); });
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(locks);
    std::string_view rest(text);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const auto start = line.find_first_not_of(' ');
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const auto stop = line.find(' ');
            fields.push_back(line.substr(0, stop));
            line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
        }
        // number, type, ADVISORY, WRITE, pid, device:inode, start, end
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id) continue;
        const auto pid = number_of(fields[4], 10);
        if (pid && *pid > 0) return static_cast<std::uint64_t>(*pid);
    }
    return std::nullopt;
}

}  // namespace

IoStatus open_work(const std::string& path, NativeFile& file, const std::function<void()>& on_wait) {
    return open_work(path, file, [&](std::optional<std::uint64_t>) {
        if (on_wait) on_wait();
    });
}

IoStatus open_work(const std::string& path, NativeFile& file, const HolderNotice& on_wait) {
    bool told = false;
    for (;;) {
        NativeFile h = no_file;
        IoStatus status = open_regular(path, O_RDWR | O_CREAT | O_NOFOLLOW, h);
        if (!status) {
            // O_NOFOLLOW refuses a symbolic link with ELOOP.
            struct stat link {};
            if (status.system_code == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                return {IoErrc::is_link, 0};
            return status;
        }
        const int fd = fd_of(h);
        auto refuse = [fd](IoStatus why) {
            ::close(fd);
            return why;
        };
        struct stat held {};
        if (::fstat(fd, &held) != 0) return refuse(last_error());
        // Another name of the file would lose its bytes when it is emptied.
        if (held.st_nlink > 1) return refuse({IoErrc::has_links, 0});
        if (foreign(held)) return refuse({IoErrc::other_owner, 0});
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return refuse(last_error());
            if (!told && on_wait) {
                told = true;
                try {
                    on_wait(flock_holder(fd));
                } catch (...) {
                    ::close(fd);
                    throw;
                }
            }
            if (wait_for_lock(fd) != 0) return refuse(last_error());
        }
        // The run that held the lock may have removed the name, and another
        // may have created a new file under it: only the file the name
        // names now is the work file.
        struct stat named {};
        if (::fstat(fd, &held) != 0) return refuse(last_error());
        if (::lstat(path.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
            ::close(fd);
            continue;
        }
        if (held.st_nlink > 1) return refuse({IoErrc::has_links, 0});
        if (foreign(held)) return refuse({IoErrc::other_owner, 0});
        // Emptied only now that it is known to be ours and a regular file of
        // one name, so that anything else of that name is left alone.
        if (retry_on_interrupt([&] { return ::ftruncate(fd, 0); }) != 0) return refuse(last_error());
        file = h;
        return {};
    }
}

IoStatus check_work_name(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? IoStatus{} : last_error();
    if (S_ISLNK(st.st_mode)) return {IoErrc::is_link, 0};
    const IoStatus status = check_regular(st);
    if (!status) return status;
    if (st.st_nlink > 1) return {IoErrc::has_links, 0};
    if (foreign(st)) return {IoErrc::other_owner, 0};
    return {};
}

IoStatus file_id(NativeFile file, FileId& id) {
    struct stat st {};
    if (::fstat(fd_of(file), &st) != 0) return last_error();
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return {};
}

bool remove_if_same(const std::string& path, const FileId& id) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (static_cast<std::uint64_t>(st.st_dev) != id.device || static_cast<std::uint64_t>(st.st_ino) != id.inode)
        return false;
    return ::unlink(path.c_str()) == 0;
}

namespace {

// Follows the symbolic links of the last component of `path` by their text,
// whether or not the final name exists; relative link texts are taken from
// the link's own directory. Gives up (returns false) after 40 links.
bool follow_last_links(std::string& path) {
    std::vector<char> text(PATH_MAX + 1);
    for (int i = 0; i < 40; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size() - 1);
        if (n <= 0) return false;
        const std::string target(text.data(), static_cast<std::size_t>(n));
        const auto slash = path.find_last_of('/');
        if (target[0] == '/' || slash == std::string::npos) {
            path = target;
        } else {
            path = path.substr(0, slash + 1) + target;
        }
    }
    return false;
}

// The directory part of `path` ("." when there is none) and its last component.
void split_path(const std::string& path, std::string& dir, std::string& base) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        base.assign(path);
    } else {
        dir.assign(path, 0, slash == 0 ? 1 : slash);
        base.assign(path, slash + 1, std::string::npos);
    }
}

}  // namespace

IoStatus examine_output(const std::string& path, OutputTarget& target) {
    target = {};
    target.path = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int code = errno;
        struct stat link {};
        if (code == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            target.kind = OutputKind::dangling_link;
            return {};
        }
        if (code == ENOENT) return {};
        // A loop of links says so in the system's own words.
        if (code == ELOOP) return {IoErrc::other, code};
        return from_errno(code);
    }
    if (S_ISDIR(st.st_mode)) target.kind = OutputKind::directory;
    else if (S_ISFIFO(st.st_mode)) target.kind = OutputKind::fifo;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) target.kind = OutputKind::device;
    else if (S_ISSOCK(st.st_mode)) target.kind = OutputKind::socket;
    else if (!S_ISREG(st.st_mode)) target.kind = OutputKind::other;
    if (target.kind != OutputKind::absent) return {};
    target.kind = OutputKind::regular;
    // A link to a regular file: the file it leads to is replaced, beside
    // itself, and the link stays a link. Where its text does not lead to the
    // file the system reaches (a link of /proc to a deleted file), nothing is
    // replaced.
    std::string followed = path;
    struct stat reached {};
    if (!follow_last_links(followed) || ::lstat(followed.c_str(), &reached) != 0 || reached.st_dev != st.st_dev ||
        reached.st_ino != st.st_ino) {
        target.kind = OutputKind::other;
        return {};
    }
    target.path = followed;
    return {};
}

IoStatus check_writable(const std::string& path) {
    const int fd = retry_on_interrupt(
        [&] { return ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return last_error();
    ::close(fd);
    return {};
}

bool same_entry(const std::string& a, const std::string& b) {
    std::string pa = a, pb = b;
    if (!follow_last_links(pa) || !follow_last_links(pb)) return false;
    std::string dir_a, base_a, dir_b, base_b;
    split_path(pa, dir_a, base_a);
    split_path(pb, dir_b, base_b);
    if (base_a != base_b || base_a.empty() || base_a == "." || base_a == "..") return false;
    struct stat sa {}, sb {};
    if (::stat(dir_a.c_str(), &sa) != 0 || ::stat(dir_b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// The name of a new file beside `target`, for mkstemp: the target's name and
// ".XXXXXX", the name cut (at a character's start) so that the whole fits the
// directory's limit for one name.
std::string temp_pattern(const std::string& target) {
    constexpr std::size_t suffix = 7;  // ".XXXXXX"
    std::string dir, base;
    split_path(target, dir, base);
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(limit) > suffix ? static_cast<std::size_t>(limit) - suffix : 1;
    if (base.size() <= room) return target + ".XXXXXX";
    std::size_t cut = room;
    while (cut > 1 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    return target.substr(0, target.size() - base.size()) + base.substr(0, cut) + ".XXXXXX";
}

}  // namespace

IoStatus create_temp_beside(const std::string& target, NativeFile& file, std::string& temp_path) {
    std::string pattern = temp_pattern(target);
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The name is kept without allocating once the file exists.
    temp_path.reserve(pattern.size());
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return last_error();
    // The finished file gets the permission bits of the file it replaces
    // (set-user-ID and set-group-ID dropped: they were given to other bytes)
    // and, where the process may, its owner and group; or the mode a newly
    // created file would get.
    mode_t mode;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 01777;
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
                // Not allowed: the file is the user's own, as a copy would be.
            }
        }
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
    temp_path.assign(buf.data());
    return {};
}

std::string folder_name(const std::string& target) {
    std::string name = target;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return name;
}

IoStatus create_temp_folder_beside(const std::string& target, std::string& temp_path) {
    const std::string pattern = temp_pattern(folder_name(target));
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // Made with mode 0700: nobody else enters it until it is in place.
    if (::mkdtemp(buf.data()) == nullptr) return last_error();
    temp_path.assign(buf.data());
    return {};
}

IoStatus create_in_folder(const std::string& folder, const std::string& name, NativeFile& file) {
    const std::string path = folder + "/" + name;
    const int fd = retry_on_interrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    if (fd < 0) return last_error();
    file = fd;
    return {};
}

namespace {

// Makes the entries of the directory `path` durable.
IoStatus sync_directory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return last_error();
    const IoStatus status = retry_on_interrupt([&] { return ::fsync(fd); }) == 0 ? IoStatus{} : last_error();
    ::close(fd);
    return status;
}

// Renames `from` to `to` unless `to` exists.
int rename_new(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only where the file system cannot refuse a replacement itself does the
    // name get looked at first.
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

}  // namespace

IoStatus place_folder(const std::string& folder, const std::string& target) {
    IoStatus status = sync_directory(folder);
    if (!status) return status;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(folder.c_str(), 0777 & ~mask) != 0) return last_error();
    const std::string to = folder_name(target);
    if (rename_new(folder, to) != 0) return last_error();
    std::string dir, base;
    split_path(to, dir, base);
    // The folder is in place; a parent that cannot be synced changes nothing of that.
    sync_directory(dir);
    return {};
}

void remove_folder(const std::string& folder) {
    // The names first, then their removal: a directory read while it
    // changes may pass over entries.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : names) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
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
