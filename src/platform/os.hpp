#pragma once

// The operating system seam: everything platform/ needs from the system,
// implemented once per system (posix/, win32/). The rest of platform/ is
// shared and calls only these.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/io_status.hpp"

namespace zozo::platform::os {

// ---- Process start: what main needs before the run (added for Windows). ----

// The command-line arguments after the program name, as UTF-8. On Windows
// they come from the wide command line, so that every file name arrives
// whole whatever the code page; on POSIX they are argv as it is.
std::vector<std::string> arguments(int argc, char** argv);
// Readies the standard streams before anything is printed. On Windows they
// become binary (no CR is added before LF, input does not end at 0x1A) and
// a console shows UTF-8 until the process ends. Nothing to do on POSIX.
void prepare_standard_streams();

// ---- Files. ----

// A native file handle (a descriptor, or a HANDLE); `no_file` when closed.
using NativeFile = std::intptr_t;
inline constexpr NativeFile no_file = -1;

// Opens an existing regular file (links followed) for reading.
IoStatus open_read(const std::string& path, NativeFile& file);
// Creates a new file beside `target` (same directory, a unique name: the
// target's name, cut where needed so that the whole stays within the
// system's limit for a name, a dot and six letters or digits) for reading
// and writing; `temp_path` gets its name. Its permission bits are those of the regular file it will
// replace without set-user-ID and set-group-ID, and its owner and group
// those of that file where the process may set them; otherwise it has the
// permissions of a newly created file.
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

// ---- Folders: the new folder EXTRACT writes. ----

// Creates a new folder beside `target` (same directory, a unique name made
// as create_temp_beside makes one), which only this user may enter until it
// is put in place; `temp_path` gets its name. A target with separators at
// its end counts without them.
IoStatus create_temp_folder_beside(const std::string& target, std::string& temp_path);
// Creates the file `name` in `folder` for reading and writing; a name that
// exists there already is refused.
IoStatus create_in_folder(const std::string& folder, const std::string& name, NativeFile& file);
// Makes the entries of `folder` durable, gives it the permissions a newly
// made folder gets, and moves it to `target`, which must not exist: a name
// made meanwhile is not replaced. The move is made durable.
IoStatus place_folder(const std::string& folder, const std::string& target);
// Deletes the files in `folder`, then the folder; failures are ignored.
void remove_folder(const std::string& folder);
// The target's name as create_temp_folder_beside and place_folder take it:
// without separators at its end.
std::string folder_name(const std::string& target);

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

// How the terminal on `file` can show the preview: by escape sequences (a
// POSIX terminal, a Windows console that takes virtual-terminal mode), by the
// 16 colours of a console's character attributes (a Windows console without
// that mode, before Windows 10), or not at all.
enum class ScreenKind { escape_sequences, console_colours, none };
ScreenKind screen_kind(NativeFile terminal);

// The 16 colours of a console's character attributes (red, green, blue),
// numbered as the attributes number them: bit 0 blue, bit 1 green, bit 2
// red, bit 3 bright, as the 16 standard VGA colours are numbered.
using ColourTable = std::array<std::array<std::uint8_t, 3>, 16>;
// For ScreenKind::console_colours: puts up a screen buffer of its own in the
// console on `terminal`, without a cursor (the earlier screen stays as it
// was), and tells its size and the console's colours; false when it cannot.
// While it is up, a console event puts the earlier screen back.
bool open_colour_screen(NativeFile terminal, TerminalSize& size, ColourTable& colours);
// Fills that screen with upper half blocks, cell by cell from the top left,
// row after row, `attributes` giving each its foreground colour (the upper
// half) in the low four bits and its background colour (the lower half) in
// the high four.
void paint_colour_screen(const std::uint8_t* attributes, unsigned columns, unsigned rows);
// Puts the earlier screen back.
void close_colour_screen();

// While set, a terminating signal (or a console closing) first writes
// `leave_sequence` to `terminal` and restores the settings of standard input,
// then takes its effect as before (the run's clean-up, or the default
// action); signals that were ignored stay ignored. One at a time. On Windows
// the console on `terminal` is also in virtual-terminal mode while it is set,
// so that it reads the escape sequences written to it.
void set_screen_restore(NativeFile terminal, const char* leave_sequence);
void clear_screen_restore();
// While the screen restore is set, on POSIX a stop (Ctrl-Z, SIGTSTP) also
// restores the screen and the settings of standard input and then stops the
// process; when it is continued (SIGCONT) the settings are made again as they
// were at the stop and `data` (what puts the screen aside and draws it) is
// written to the terminal again. The bytes must stay as they are until the
// next call or clear_screen_restore(); nullptr draws nothing. Windows has no
// stop: nothing to do there.
void set_screen_redraw(const char* data, std::size_t size);

// Files to delete if the process is ended by a terminating signal before the
// run removes or renames them itself: the unfinished output and the work
// files. The terminating signals are SIGHUP, SIGINT, SIGTERM, SIGQUIT,
// SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF and SIGXCPU (on
// POSIX); one that was ignored when the process started stays ignored. The
// handler deletes every registered path that still names the file it named
// when it was registered, and then ends the process by the same signal. The
// file size limit signal is ignored from here on, so that a write past the
// limit fails with "File too large" instead of ending the process.
void install_signal_cleanup();
// Returns a slot number, or -1 if every slot is taken. The file the path
// names now is the one the handler deletes.
int register_cleanup_path(const std::string& path);
// The same for a folder of this run's own (the temporary folder of
// EXTRACT): the handler deletes the files in it, then the folder, while the
// name still names the folder registered.
int register_cleanup_folder(const std::string& path);
void unregister_cleanup_path(int slot);

// Termination signals are held back between hold_signals() and the matching
// release_signals(); calls nest.
void hold_signals();
void release_signals();

// ---------------------------------------------------------------------------
// Runs side by side and outputs that are not plain files.
// ---------------------------------------------------------------------------

// Told once before a wait for a work file that another process holds: that
// process's ID where the system tells it (Linux lists the holders of locks;
// Windows does not tell).
using HolderNotice = std::function<void(std::optional<std::uint64_t> holder)>;

// Opens the work file `path` for reading and writing (created when there is
// none; a symbolic link is never followed) and takes an exclusive lock on it
// that lasts as long as the handle is open. When another process holds the
// lock, `on_wait` is called once and the call waits until the lock is free;
// if the name then no longer names the file that was waited for, the name is
// opened anew. Once the lock is held the file is emptied: a file left by a
// run that ended without removing it is taken over. A name that is not a
// regular file, a file that has other names as well (IoErrc::has_links) and
// a file of another user (IoErrc::other_owner: its owner is not the
// effective user; on Windows its owner is neither the user nor the owner the
// user gives new files) are refused, before any wait, and left as they are.
// On Windows any reparse point (symbolic link, junction) counts as a
// symbolic link, and the lock is LockFileEx's on the whole file.
IoStatus open_work(const std::string& path, NativeFile& file, const HolderNotice& on_wait);
IoStatus open_work(const std::string& path, NativeFile& file, const std::function<void()>& on_wait);
// The refusals of open_work, tested on the name alone without opening or
// creating anything; a name that does not exist passes.
IoStatus check_work_name(const std::string& path);

// What identifies a file whatever its names (device and inode number).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};
IoStatus file_id(NativeFile file, FileId& id);
// Deletes the name `path` only while it still names the file `id`; true when
// it was deleted. A name that another run has since given to its own file is
// left alone.
bool remove_if_same(const std::string& path, const FileId& id);

// What an output name refers to before it is replaced.
enum class OutputKind { absent, regular, directory, fifo, device, socket, dangling_link, other };
struct OutputTarget {
    OutputKind kind = OutputKind::absent;
    // The name to create or replace: the output name itself, or, for a
    // symbolic link to a regular file, the file the link leads to.
    std::string path;
};
// Examines `path` without changing anything. A failure is a name that cannot
// be examined at all (a directory on the way that cannot be searched, a link
// loop).
IoStatus examine_output(const std::string& path, OutputTarget& target);
// Whether this process may open the existing regular file `path` for writing,
// as a shell redirection would; the file is opened and closed, not changed.
IoStatus check_writable(const std::string& path);
// True when `a` and `b` name the same directory entry, whether or not it
// exists yet: the same final name in the same directory, after following
// symbolic links in the last component.
bool same_entry(const std::string& a, const std::string& b);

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
