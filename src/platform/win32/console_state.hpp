#pragma once

// The console settings a run changes, put back on every way out: at the
// normal end, and from the console event handler (Ctrl-C, Ctrl-Break, the
// console window closing), which runs on a thread of its own.

#include <string_view>

#include "platform/win32/native.hpp"

namespace zozo::platform::os::win32 {

// Writes UTF-8 text to the console `console` as UTF-16, through the
// console's wide call `write_console_wide`, in as few calls as the text
// allows (one for a line of standard output).
void write_console_text(HANDLE console, std::string_view utf8);

// The calls to the console that tests replace: WriteConsoleW, and
// SetConsoleMode where it turns virtual-terminal mode on.
using WriteConsoleWide = BOOL(WINAPI*)(HANDLE, const void*, DWORD, DWORD*, void*);
using SetMode = BOOL(WINAPI*)(HANDLE, DWORD);
extern WriteConsoleWide write_console_wide;
extern SetMode set_console_mode;

// Puts back what is changed at that moment: the preview's screen (its leave
// sequence, then the output mode), the input mode of a key read and the
// console's output code page. Safe to call from the event handler.
void restore_console();

// Registers the console event handler once; it restores the console and
// then, if install_signal_cleanup() was called, removes the registered files
// and ends the process as Ctrl-C does.
void ensure_console_handler();

}  // namespace zozo::platform::os::win32
