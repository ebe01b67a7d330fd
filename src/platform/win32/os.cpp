// The operating system seam on Windows: files.
//
// Names arrive as UTF-8 and are opened through the wide functions. Every
// handle is opened with all three sharing modes, as a descriptor is on
// POSIX: other programs may read, write, rename or delete the file
// meanwhile, and a file of ours that is still open can be deleted by the
// clean-up on Ctrl-C.

#include "platform/os.hpp"

#include <algorithm>
#include <cstring>

#include "platform/win32/native.hpp"

namespace zozo::platform::os {

using namespace win32;

namespace win32 {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int size = static_cast<int>(length);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::optional<std::wstring> system_path(const std::string& path) {
    constexpr std::size_t longest_name = 4095;
    if (path.size() > longest_name) return std::nullopt;
    std::wstring wide = widen(path);
    // Short names, and names that already bypass the classic rules, go as
    // they are (so that "NUL" stays the device and "a/b" a relative path).
    constexpr std::size_t classic_limit = MAX_PATH - 12;
    if (wide.size() < classic_limit || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

IoStatus from_win32(DWORD code) {
    const int system_code = static_cast<int>(code);
    switch (code) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return {IoErrc::not_found, system_code};
    case ERROR_DIRECTORY: return {IoErrc::is_directory, system_code};
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return {IoErrc::permission_denied, system_code};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {IoErrc::no_space, system_code};
    case ERROR_FILE_TOO_LARGE: return {IoErrc::too_large, system_code};
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: return {IoErrc::is_link, system_code};
    default: return {IoErrc::other, system_code};
    }
}

IoStatus facts_of(HANDLE file, FileFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(file);
    facts.disk_file = type == FILE_TYPE_DISK;
    if (!facts.disk_file) {
        facts = FileFacts{};
        return {};
    }
    if (!::GetFileInformationByHandle(file, &info)) return last_error();
    facts.identity.volume = info.dwVolumeSerialNumber;
    facts.identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.attributes = info.dwFileAttributes;
    facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return {};
}

IoStatus lock_whole_file(HANDLE file, bool exclusive, bool wait) {
    DWORD flags = 0;
    if (exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED at{};
    if (!::LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &at)) return last_error();
    return {};
}

}  // namespace win32

namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

IoStatus too_long() { return from_win32(ERROR_FILENAME_EXCED_RANGE); }

// What may be opened: files on a disk that are not directories.
IoStatus check_regular(const FileFacts& facts) {
    if (!facts.disk_file) return {IoErrc::not_regular, 0};
    if (facts.directory()) return {IoErrc::is_directory, ERROR_DIRECTORY};
    return {};
}

// A name that cannot be opened as a file because it is a directory reports
// that, rather than the access denial that opening a directory gives.
IoStatus open_failure(const std::wstring& name) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return {IoErrc::is_directory, ERROR_DIRECTORY};
    }
    return from_win32(code);
}

// Opens a name only to look at what it is (directories too, links followed).
HANDLE open_for_facts(const std::wstring& name) {
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

IoStatus facts_of_name(const std::string& path, FileFacts& facts) {
    const auto name = system_path(path);
    if (!name) return too_long();
    const HANDLE h = open_for_facts(*name);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    const IoStatus status = facts_of(h, facts);
    ::CloseHandle(h);
    return status;
}

IoStatus close_after(HANDLE h, IoStatus status) {
    ::CloseHandle(h);
    return status;
}

// A name for a new file beside `target`: the target's name, a dot and six
// letters or digits, as mkstemp makes them.
std::string temp_candidate(const std::string& target, std::uint64_t& state) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // splitmix64 over a seed from the clock, the process and the attempt.
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string name = target + ".";
    for (int i = 0; i < 6; ++i) {
        name += letters[z % (sizeof letters - 1)];
        z /= sizeof letters - 1;
    }
    return name;
}

}  // namespace

IoStatus open_read(const std::string& path, NativeFile& file) {
    const auto name = system_path(path);
    if (!name) return too_long();
    const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return open_failure(*name);
    FileFacts facts;
    IoStatus status = facts_of(h, facts);
    if (status) status = check_regular(facts);
    if (!status) return close_after(h, status);
    file = native_of(h);
    return status;
}

IoStatus open_work(const std::string& path, NativeFile& file) {
    const auto name = system_path(path);
    if (!name) return too_long();
    // The name itself is opened, never what a symbolic link or junction of
    // that name points to; such a name is refused and left as it is.
    const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return open_failure(*name);
    FileFacts facts;
    IoStatus status = facts_of(h, facts);
    if (status && facts.reparse_point()) status = {IoErrc::is_link, ERROR_CANT_ACCESS_FILE};
    if (status) status = check_regular(facts);
    // Another run using the same work file holds its lock: the file is left
    // to it rather than emptied under it.
    if (status) status = lock_whole_file(h, true, false);
    if (status) {
        FILE_END_OF_FILE_INFO end{};
        if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) status = last_error();
    }
    if (!status) return close_after(h, status);
    file = native_of(h);
    return status;
}

IoStatus create_temp_beside(const std::string& target, NativeFile& file, std::string& temp_path) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t state = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 32);
    constexpr int attempts = 100;
    IoStatus status;
    for (int i = 0; i < attempts; ++i) {
        const std::string candidate = temp_candidate(target, state);
        const auto name = system_path(candidate);
        if (!name) return too_long();
        // A new file gets the permissions its folder gives new files.
        const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file = native_of(h);
            temp_path = candidate;
            return {};
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return open_failure(*name);
        status = from_win32(code);
    }
    return status;
}

namespace {

// The most that one ReadFile or WriteFile call is asked to move.
constexpr std::size_t chunk = std::size_t{1} << 30;

OVERLAPPED at_offset(std::uint64_t pos) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(pos & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(pos >> 32);
    return o;
}

}  // namespace

IoStatus read_at(NativeFile file, std::uint64_t pos, void* dest, std::size_t count, std::size_t& got) {
    got = 0;
    auto* p = static_cast<std::uint8_t*>(dest);
    while (got < count) {
        OVERLAPPED o = at_offset(pos + got);
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - got, chunk));
        if (!::ReadFile(handle_of(file), p + got, want, &n, &o)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            return from_win32(code);
        }
        if (n == 0) break;
        got += n;
    }
    return {};
}

IoStatus write_at(NativeFile file, std::uint64_t pos, const void* src, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED o = at_offset(pos + done);
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min(count - done, chunk));
        if (!::WriteFile(handle_of(file), p + done, want, &n, &o)) return last_error();
        if (n == 0) return from_win32(ERROR_DISK_FULL);
        done += n;
    }
    return {};
}

IoStatus file_size(NativeFile file, std::uint64_t& size) {
    LARGE_INTEGER s{};
    if (!::GetFileSizeEx(handle_of(file), &s)) return last_error();
    size = static_cast<std::uint64_t>(s.QuadPart);
    return {};
}

IoStatus sync(NativeFile file) {
    if (!::FlushFileBuffers(handle_of(file))) return last_error();
    return {};
}

IoStatus close(NativeFile file) {
    if (!::CloseHandle(handle_of(file))) return last_error();
    return {};
}

IoStatus size_of(const std::string& path, std::uint64_t& size) {
    FileFacts facts;
    IoStatus status = facts_of_name(path, facts);
    if (status) status = check_regular(facts);
    if (status) size = facts.size;
    return status;
}

bool same_file(const std::string& a, const std::string& b) {
    FileFacts fa, fb;
    if (!facts_of_name(a, fa) || !facts_of_name(b, fb)) return false;
    return fa.disk_file && fb.disk_file && fa.identity == fb.identity;
}

IoStatus replace(const std::string& from, const std::string& to) {
    const auto source = system_path(from);
    const auto target = system_path(to);
    if (!source || !target) return too_long();
    // One step that replaces an existing target, returning only once the
    // move is on the disk.
    if (!::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return last_error();
    return {};
}

void remove(const std::string& path) {
    if (const auto name = system_path(path)) ::DeleteFileW(name->c_str());
}

std::string describe(int system_code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(system_code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(system_code);
    std::string message = narrow(text, length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace zozo::platform::os
