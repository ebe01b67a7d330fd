// The one system call the console code links to, for the page: the page's
// consoles write to memory, never to a terminal. Only
// platform::Console::standard_output() asks, and the page never uses it; the
// definition lets src/platform/console.cpp link without the POSIX layer.

#include "platform/os.hpp"

namespace zozo::platform::os {

bool stdout_is_terminal() { return false; }

}  // namespace zozo::platform::os
