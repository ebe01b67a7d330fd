#pragma once

// Helpers shared by the Windows side of the seam: UTF-8 and UTF-16 names,
// handles, error codes, file identity and byte-range locks.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os.hpp"

namespace zozo::platform::os::win32 {

inline HANDLE handle_of(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
inline NativeFile native_of(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(const std::string& text);
std::string narrow(const wchar_t* text, std::size_t length);
inline std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

// The longest part of a name (between separators) that a file system takes,
// in UTF-16 units.
inline constexpr std::size_t longest_part = 255;

// The name to hand to the file functions for the UTF-8 path `path`, or
// nothing when the path is too long (4096 bytes or more, the limit a file
// name has on Linux, so that both builds accept the same names) or has a
// part longer than `longest_part`. Paths too long for the classic Windows
// limit are made absolute and given the long-path prefix, which lifts that
// limit.
std::optional<std::wstring> system_path(const std::string& path);

IoStatus from_win32(DWORD code);
inline IoStatus last_error() { return from_win32(::GetLastError()); }

// What tells two open files apart: the volume's serial number and the
// file's index on it, the counterpart of st_dev and st_ino.
struct FileIdentity {
    DWORD volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The facts about an open file that the checks on it need.
struct FileFacts {
    FileIdentity identity;
    DWORD attributes = 0;
    DWORD type = FILE_TYPE_UNKNOWN;  // GetFileType: disk, character device, pipe
    DWORD links = 1;
    std::uint64_t size = 0;
    bool disk_file = false;  // a file on a disk: not a console, pipe or device

    bool directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool reparse_point() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};
IoStatus facts_of(HANDLE file, FileFacts& facts);

// True when the open file (opened with READ_CONTROL) has an owner that is
// neither this process's user nor the owner its token gives new files. A
// file whose owner cannot be told (a FAT volume) counts as the user's own.
bool owned_by_another_user(HANDLE file);

// Deletes the file open as `file` (opened with DELETE access), whatever name
// it has now.
bool delete_open_file(HANDLE file);
// True when the open file is to be deleted once its last handle is closed.
bool delete_pending(HANDLE file);

// Deletes the name `path` (a system path) only while it names the file
// `identity`; true when it was deleted.
bool delete_if_same(const wchar_t* path, const FileIdentity& identity);

// Locks the whole of an open file against every other handle. `wait` blocks
// until the lock is had; without it a file locked elsewhere fails at once.
// The lock ends when the handle is closed.
IoStatus lock_whole_file(HANDLE file, bool exclusive, bool wait);
// Waits for the exclusive lock on the whole file. Console events held back
// by hold_signals() are let through while it waits, so that a run waiting
// for another can still be ended and cleaned up.
IoStatus wait_for_lock(HANDLE file);

}  // namespace zozo::platform::os::win32
