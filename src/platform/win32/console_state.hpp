#pragma once

// The console settings a run changes, put back on every way out: at the
// normal end, and from the console event handler (Ctrl-C, Ctrl-Break, the
// console window closing), which runs on a thread of its own.

namespace zozo::platform::os::win32 {

// Puts back what is changed at that moment: the preview's screen (its leave
// sequence, then the output mode), the input mode of a key read and the
// console's output code page. Safe to call from the event handler.
void restore_console();

// Registers the console event handler once; it restores the console and
// then, if install_signal_cleanup() was called, removes the registered files
// and ends the process as Ctrl-C does.
void ensure_console_handler();

}  // namespace zozo::platform::os::win32
