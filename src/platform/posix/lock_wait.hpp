#pragma once

namespace zozo::platform::os {

// Waits for an exclusive lock on `fd` (0, or -1 with errno). Termination
// signals held back by hold_signals() are let through while it waits, so that
// a run waiting for another can still be ended and cleaned up.
int wait_for_lock(int fd);

}  // namespace zozo::platform::os
