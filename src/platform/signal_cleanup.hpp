#pragma once

#include <signal.h>

#include <string>

namespace zozo::platform {

// Files to delete if the process is ended by SIGINT, SIGTERM or SIGHUP before
// the run removes or renames them itself: the unfinished output and the work
// files. The handler deletes every registered path and then ends the process
// with the signal's default action.
void install_signal_cleanup();
// Returns a slot number, or -1 if every slot is taken.
int register_cleanup_path(const std::string& path);
void unregister_cleanup_path(int slot);

// Holds SIGINT, SIGTERM and SIGHUP back while it lives, so that creating a
// file and registering it for clean-up happen as one step.
class DeferSignals {
public:
    DeferSignals();
    ~DeferSignals();
    DeferSignals(const DeferSignals&) = delete;
    DeferSignals& operator=(const DeferSignals&) = delete;

private:
    sigset_t saved_{};
    bool active_ = false;
};

}  // namespace zozo::platform
