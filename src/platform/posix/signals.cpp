// The operating system seam on POSIX systems: clean-up on termination signals.

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
};

CleanupSlot cleanup_slots[slot_count];
volatile std::sig_atomic_t slot_used[slot_count];

void on_signal(int sig) {
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) continue;
        // Only the file registered: another run may have given the name to a
        // file of its own since.
        struct stat st {};
        if (::lstat(cleanup_slots[i].path, &st) == 0 && st.st_dev == cleanup_slots[i].device &&
            st.st_ino == cleanup_slots[i].inode) {
            ::unlink(cleanup_slots[i].path);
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

int register_cleanup_path(const std::string& path) {
    if (path.size() >= path_capacity) return -1;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) {
            std::memcpy(cleanup_slots[i].path, path.c_str(), path.size() + 1);
            cleanup_slots[i].device = st.st_dev;
            cleanup_slots[i].inode = st.st_ino;
            slot_used[i] = 1;
            return i;
        }
    }
    return -1;
}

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
