// The operating system seam on POSIX systems: clean-up on termination signals.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

#include <csignal>
#include <cstring>

#include "platform/os.hpp"
#include "platform/posix/lock_wait.hpp"
#include "platform/posix/retry.hpp"
#include "platform/posix/signal_list.hpp"

namespace zozo::platform::os {

namespace {

constexpr int slot_count = 8;
constexpr std::size_t path_capacity = 4096;

// A path to delete and the file it named when it was registered.
struct CleanupSlot {
    char path[path_capacity];
    dev_t device;
    ino_t inode;
    bool folder;
};

CleanupSlot cleanup_slots[slot_count];
volatile std::sig_atomic_t slot_used[slot_count];

// Deletes the entries of the open directory `fd`, in a signal handler: on
// Linux through the system call itself, elsewhere through readdir. Passes
// are repeated while one deletes something, since a directory read while it
// changes may pass over entries.
void remove_entries(int fd) {
#if defined(__linux__)
    alignas(8) char buf[4096];
    for (int pass = 0; pass < 64; ++pass) {
        bool removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
            if (n <= 0) break;
            // Each record: inode (8 bytes), offset (8), its length (2), type (1), the name.
            for (long at = 0; at + 19 < n;) {
                unsigned short length = 0;
                std::memcpy(&length, buf + at + 16, sizeof length);
                if (length == 0) break;
                const char* name = buf + at + 19;
                at += length;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
                if (::unlinkat(fd, name, 0) == 0) removed = true;
            }
        }
        if (!removed) break;
    }
#else
    DIR* dir = ::fdopendir(::dup(fd));
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        ::unlinkat(fd, name, 0);
    }
    ::closedir(dir);
#endif
}

void remove_folder_slot(const CleanupSlot& slot) {
    const int fd = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_dev == slot.device && st.st_ino == slot.inode) {
        remove_entries(fd);
        ::rmdir(slot.path);
    }
    ::close(fd);
}

void on_signal(int sig) {
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) continue;
        // Only the file registered: another run may have given the name to a
        // file of its own since.
        struct stat st {};
        if (::lstat(cleanup_slots[i].path, &st) == 0 && st.st_dev == cleanup_slots[i].device &&
            st.st_ino == cleanup_slots[i].inode) {
            if (cleanup_slots[i].folder) {
                remove_folder_slot(cleanup_slots[i]);
            } else {
                ::unlink(cleanup_slots[i].path);
            }
        }
    }
    // The signal is blocked while the handler runs; raised again with the
    // default action, it ends the process as soon as the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int hold_depth = 0;
sigset_t held_saved;

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : termination_signals) sigaddset(&set, sig);
    return set;
}

}  // namespace

void install_signal_cleanup() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    // One clean-up at a time: every other termination signal waits for it.
    sa.sa_mask = termination_set();
    for (int sig : termination_signals) {
        struct sigaction current {};
        // A signal ignored at the start stays ignored, as nohup expects.
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
    // A write past the file size limit fails with EFBIG instead.
    ::signal(SIGXFSZ, SIG_IGN);
}

namespace {

int register_slot(const std::string& path, bool folder) {
    if (path.size() >= path_capacity) return -1;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || (S_ISDIR(st.st_mode) != 0) != folder) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) {
            std::memcpy(cleanup_slots[i].path, path.c_str(), path.size() + 1);
            cleanup_slots[i].device = st.st_dev;
            cleanup_slots[i].inode = st.st_ino;
            cleanup_slots[i].folder = folder;
            slot_used[i] = 1;
            return i;
        }
    }
    return -1;
}

}  // namespace

int register_cleanup_path(const std::string& path) { return register_slot(path, false); }

int register_cleanup_folder(const std::string& path) { return register_slot(path, true); }

void unregister_cleanup_path(int slot) {
    if (slot >= 0 && slot < slot_count) slot_used[slot] = 0;
}

void hold_signals() {
    if (hold_depth++ > 0) return;
    const sigset_t block = termination_set();
    ::sigprocmask(SIG_BLOCK, &block, &held_saved);
}

void release_signals() {
    if (hold_depth == 0 || --hold_depth > 0) return;
    ::sigprocmask(SIG_SETMASK, &held_saved, nullptr);
}

int wait_for_lock(int fd) {
    sigset_t held;
    const bool holding = hold_depth > 0;
    if (holding) ::sigprocmask(SIG_SETMASK, &held_saved, &held);
    const int result = retry_on_interrupt([&] { return ::flock(fd, LOCK_EX); });
    if (holding) ::sigprocmask(SIG_SETMASK, &held, nullptr);
    return result;
}

}  // namespace zozo::platform::os
