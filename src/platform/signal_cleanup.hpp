#pragma once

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

}  // namespace zozo::platform
