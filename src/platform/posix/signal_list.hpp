#pragma once

#include <signal.h>

#include <array>

namespace zozo::platform::os {

// The signals whose default action ends the process and that a run turns
// into its clean-up (and the screen restore of the preview) first.
inline constexpr std::array<int, 11> termination_signals = {SIGHUP,  SIGINT,  SIGTERM,   SIGQUIT, SIGPIPE, SIGALRM,
                                                           SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

}  // namespace zozo::platform::os
