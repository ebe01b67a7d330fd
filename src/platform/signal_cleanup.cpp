/*
 * Keeps a fixed table of paths that a signal handler unlinks before it restores the default action
 * and raises the signal again. Registering fills a free slot and unregistering only clears its
 * flag. DeferSignals blocks the same three signals through the process mask.
 */
#include "platform/signal_cleanup.hpp"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace zozo::platform {

namespace {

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

}  // namespace

void install_signal_cleanup() {
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

int register_cleanup_path(const std::string& path) {
    // The terminating null needs a byte too, so the longest path accepted has 4095 bytes.
    if (path.size() >= path_capacity) return -1;
    for (int i = 0; i < slot_count; ++i) {
        if (!slot_used[i]) {
            std::memcpy(cleanup_paths[i], path.c_str(), path.size() + 1);
            // Set after the copy, as the handler takes a raised flag to mean a complete path.
            slot_used[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregister_cleanup_path(int slot) {
    if (slot >= 0 && slot < slot_count) slot_used[slot] = 0;
}

DeferSignals::DeferSignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
    active_ = ::sigprocmask(SIG_BLOCK, &block, &saved_) == 0;
}

DeferSignals::~DeferSignals() {
    // Putting back the saved mask, not unblocking, keeps the signals held when guards are nested.
    if (active_) ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace zozo::platform
