#include "fuzz/fuzz_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace zozo::fuzz {

namespace {

std::string make_scratch_dir() {
    std::string base = "/dev/shm";
    struct stat st{};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/zozo-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return buf.data();
}

void remove_scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(scratch_dir(), ec);
}

}  // namespace

const std::string& scratch_dir() {
    // Never destroyed, so that the exit handler can still use it.
    static const std::string* dir = [] {
        const auto* d = new std::string(make_scratch_dir());
        return d;
    }();
    static const bool removal_registered = std::atexit(remove_scratch_dir) == 0;
    (void)removal_registered;
    return *dir;
}

std::string scratch_path(const std::string& name) { return scratch_dir() + "/" + name; }

void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create " + path);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) fail("cannot write " + path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

Bytes read_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open " + path);
    Bytes out;
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) fail("cannot read " + path);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

const platform::Console& null_console() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static const platform::Console console(sink, false);
    if (!sink) fail("cannot open /dev/null");
    return console;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace zozo::fuzz
