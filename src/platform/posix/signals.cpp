// The operating system seam on POSIX systems: clean-up on termination signals.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "platform/os.hpp"

namespace zozo::platform::os {

namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int slot_count = 8;
constexpr std::size_t path_capacity = 4096;

char cleanup_paths[slot_count][path_capacity];
volatile std::sig_atomic_t slot_used[slot_count];

void on_signal(int sig) {
    for (int i = 0; i < slot_count; ++i) {
        if (slot_used[i]) ::unlink(cleanup_paths[i]);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int hold_depth = 0;
sigset_t held_saved;

}  // namespace

void install_signal_cleanup() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : termination_signals) ::sigaction(sig, &sa, nullptr);
}

int register_cleanup_path(const std::string& path) {
    if (path.size() >= path_capacity) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) {
            std::memcpy(cleanup_paths[i], path.c_str(), path.size() + 1);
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
    sigset_t block;
    sigemptyset(&block);
    for (int sig : termination_signals) sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &held_saved);
}

void release_signals() {
    if (hold_depth == 0 || --hold_depth > 0) return;
    ::sigprocmask(SIG_SETMASK, &held_saved, nullptr);
}

}  // namespace zozo::platform::os
