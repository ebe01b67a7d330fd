// Loaded into the binary with LD_PRELOAD by the tests: changes the size of
// one file at a chosen read of it, so that a file that shrinks or grows while
// a run reads it can be made at exactly that moment.
//
//   ZOZO_FAULT_PATH  the file
//   ZOZO_FAULT_READ  before the n-th read of it (1 for the first), ...
//   ZOZO_FAULT_SIZE  ... its size is set to this many bytes
//
// Reads (and copies by the system from it) are counted on any descriptor of that file, by device and inode, so
// a file created during the run (a work file) is found as well.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int reads_seen = 0;

void before_read(int fd) {
    const char* path = std::getenv("ZOZO_FAULT_PATH");
    const char* nth = std::getenv("ZOZO_FAULT_READ");
    const char* size = std::getenv("ZOZO_FAULT_SIZE");
    if (!path || !nth || !size) return;
    struct stat of_fd {}, of_path {};
    if (::fstat(fd, &of_fd) != 0 || ::stat(path, &of_path) != 0) return;
    if (of_fd.st_dev != of_path.st_dev || of_fd.st_ino != of_path.st_ino) return;
    if (++reads_seen == std::atoi(nth)) {
        if (::truncate(path, static_cast<off_t>(std::atoll(size))) != 0) std::abort();
    }
}

template <class Fn>
Fn next_definition(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    static const auto real = next_definition<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    before_read(fd);
    return real(fd, buf, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t count, off64_t offset) {
    static const auto real = next_definition<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    before_read(fd);
    return real(fd, buf, count, offset);
}

// A copy by the system from the file counts as a read of it.
extern "C" ssize_t copy_file_range(int fd_in, off64_t* off_in, int fd_out, off64_t* off_out, size_t len,
                                   unsigned int flags) {
    static const auto real =
        next_definition<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    before_read(fd_in);
    return real(fd_in, off_in, fd_out, off_out, len, flags);
}
