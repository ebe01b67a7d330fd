#pragma once

// The operating system seam: everything platform/ needs from the system,
// implemented once per system (posix/, win32/). The rest of platform/ is
// shared and calls only these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/io_status.hpp"

namespace zozo::platform::os {

// A native file handle (a descriptor, or a HANDLE); `no_file` when closed.
using NativeFile = std::intptr_t;
inline constexpr NativeFile no_file = -1;

// Opens an existing regular file (links followed) for reading.
IoStatus open_read(const std::string& path, NativeFile& file);
// Creates a work file for reading and writing, or empties an existing one.
// A symbolic link of that name is never followed; a name that is not a
// regular file is refused and left as it is.
IoStatus open_work(const std::string& path, NativeFile& file);
// Creates a new file beside `target` (same directory, a unique name that
// starts with the target's name) for reading and writing; `temp_path` gets
// its name. Its permissions are those of the file it will replace, or those
// of a newly created file.
IoStatus create_temp_beside(const std::string& target, NativeFile& file, std::string& temp_path);

// Reads up to `count` bytes at `pos`; `got` is short only at the end of the file.
IoStatus read_at(NativeFile file, std::uint64_t pos, void* dest, std::size_t count, std::size_t& got);
// Writes all `count` bytes at `pos`.
IoStatus write_at(NativeFile file, std::uint64_t pos, const void* src, std::size_t count);
IoStatus file_size(NativeFile file, std::uint64_t& size);
// Copies `count` bytes from `from` at `from_pos` to `to` at `to_pos` inside
// the system, without passing them through this process; `copied` tells how
// many arrived (short where `from` ends). False when the system cannot do it
// for these files (nothing copied then): the caller copies itself.
bool copy_range(NativeFile from, std::uint64_t from_pos, NativeFile to, std::uint64_t to_pos, std::uint64_t count,
                std::uint64_t& copied, IoStatus& status);
IoStatus sync(NativeFile file);
// Releases the handle even when the system reports a failure.
IoStatus close(NativeFile file);

// Size of a named regular file (links followed).
IoStatus size_of(const std::string& path, std::uint64_t& size);
// True when both names exist and are the same file (links followed).
bool same_file(const std::string& a, const std::string& b);
// Moves `from` over `to`, replacing it in one step, and makes that durable.
IoStatus replace(const std::string& from, const std::string& to);
// Deletes a named file; failures are ignored.
void remove(const std::string& path);

// The system's own words for an error number.
std::string describe(int system_code);

// Consoles and terminals.
bool stdin_is_terminal();
bool stdout_is_terminal();
// The handle of standard output, for writing to it directly.
NativeFile standard_output();
// Writes all bytes to `file`; false when it refuses them. Safe in a signal handler.
bool write_all(NativeFile file, const char* data, std::size_t size);

struct TerminalSize {
    unsigned columns = 80;
    unsigned rows = 24;
};
// The size of the terminal on `file`; 80 x 24 when it cannot be told.
TerminalSize terminal_size(NativeFile file);

// Waits for one key press without echo and discards it. On a terminal any
// key counts, without Enter, and the terminal's settings are restored
// afterwards. When standard input is not a terminal one byte is read; the end
// of input counts as the key, so this never hangs. On a terminal the whole
// key is read: all bytes of an escape sequence (an arrow or function key) or
// of a UTF-8 character, so none reaches the shell.
void wait_key();

// While set, a terminating signal (or a console closing) first writes
// `leave_sequence` to `terminal` and restores the settings of standard input,
// then takes its effect as before (the run's clean-up, or the default
// action); signals that were ignored stay ignored. One at a time.
void set_screen_restore(NativeFile terminal, const char* leave_sequence);
void clear_screen_restore();

// Files to delete if the process is ended by a terminating signal before the
// run removes or renames them itself: the unfinished output and the work
// files. The handler deletes every registered path and then ends the process
// by the same signal.
void install_signal_cleanup();
// Returns a slot number, or -1 if every slot is taken.
int register_cleanup_path(const std::string& path);
void unregister_cleanup_path(int slot);

// Termination signals are held back between hold_signals() and the matching
// release_signals(); calls nest.
void hold_signals();
void release_signals();

}  // namespace zozo::platform::os

namespace zozo::platform {

// Holds termination signals back while it lives, so that creating a file and
// registering it for clean-up happen as one step.
class DeferSignals {
public:
    DeferSignals() { os::hold_signals(); }
    ~DeferSignals() { os::release_signals(); }
    DeferSignals(const DeferSignals&) = delete;
    DeferSignals& operator=(const DeferSignals&) = delete;
};

}  // namespace zozo::platform
