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
#include <cwchar>

#include "platform/win32/native.hpp"

#include <aclapi.h>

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
    // No part of a name may have more than 255 characters; the file system
    // would say only that it cannot find it.
    std::size_t part = 0;
    for (const wchar_t c : wide) {
        part = (c == L'\\' || c == L'/') ? 0 : part + 1;
        if (part > longest_part) return std::nullopt;
    }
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
    default: return {IoErrc::other, system_code};
    }
}

bool owned_by_another_user(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool foreign = false;
    HANDLE token = nullptr;
    if (owner != nullptr && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        // The user, and the owner the user's token gives new files (the
        // Administrators group for an elevated administrator).
        alignas(TOKEN_USER) unsigned char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
        alignas(TOKEN_OWNER) unsigned char default_owner[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_OWNER)];
        DWORD size = 0;
        const bool is_user = ::GetTokenInformation(token, TokenUser, user, sizeof user, &size) &&
                             ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
        const bool is_default = ::GetTokenInformation(token, TokenOwner, default_owner, sizeof default_owner, &size) &&
                                ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(default_owner)->Owner);
        foreign = !is_user && !is_default;
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return foreign;
}

IoStatus facts_of(HANDLE file, FileFacts& facts) {
    BY_HANDLE_FILE_INFORMATION info{};
    facts = FileFacts{};
    facts.type = ::GetFileType(file);
    facts.disk_file = facts.type == FILE_TYPE_DISK;
    if (!facts.disk_file) return {};
    if (!::GetFileInformationByHandle(file, &info)) return last_error();
    facts.identity.volume = info.dwVolumeSerialNumber;
    facts.identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    facts.attributes = info.dwFileAttributes;
    facts.links = info.nNumberOfLinks;
    facts.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    return {};
}

bool delete_open_file(HANDLE file) {
    // The name goes at once, as an unlink does, where the file system can
    // (NTFS from Windows 10 on): a run waiting for the file then finds the
    // name free. Elsewhere the file goes once its last handle is closed.
    // FileDispositionInfoEx and its flags, which the headers declare only for
    // builds that need Windows 10.
    constexpr auto disposition_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    constexpr DWORD delete_flag = 0x1, posix_semantics = 0x2;
    struct {
        DWORD flags;
    } now{delete_flag | posix_semantics};
    if (::SetFileInformationByHandle(file, disposition_ex, &now, sizeof now)) return true;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool delete_pending(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

bool delete_if_same(const wchar_t* path, const FileIdentity& identity) {
    // The name is opened itself (a link is not followed) and deleted through
    // that handle, so that the file checked is the file deleted.
    const HANDLE h = ::CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FileFacts facts;
    const bool same = facts_of(h, facts) && facts.disk_file && facts.identity == identity;
    const bool deleted = same && delete_open_file(h);
    ::CloseHandle(h);
    return deleted;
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

// Opens a name only to look at what it is (directories too); a link is
// followed unless `link_itself`.
HANDLE open_for_facts(const std::wstring& name, bool link_itself = false) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
}

IoStatus facts_of_name(const std::wstring& name, FileFacts& facts, bool link_itself = false) {
    const HANDLE h = open_for_facts(name, link_itself);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    const IoStatus status = facts_of(h, facts);
    ::CloseHandle(h);
    return status;
}

IoStatus facts_of_name(const std::string& path, FileFacts& facts, bool link_itself = false) {
    const auto name = system_path(path);
    if (!name) return too_long();
    return facts_of_name(*name, facts, link_itself);
}

bool missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The refusals of a work file, from what its name itself is.
IoStatus check_work_facts(const FileFacts& facts) {
    if (facts.reparse_point()) return {IoErrc::is_link, 0};
    const IoStatus status = check_regular(facts);
    if (!status) return status;
    // Another name of the file would lose its bytes when it is emptied.
    if (facts.links > 1) return {IoErrc::has_links, 0};
    return {};
}

// The path of the file that the open handle `h` reaches, as a long path.
std::optional<std::string> final_path(HANDLE h) {
    const DWORD needed = ::GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (needed == 0) return std::nullopt;
    std::wstring path(needed, L'\0');
    const DWORD length =
        ::GetFinalPathNameByHandleW(h, path.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= needed) return std::nullopt;
    path.resize(length);
    return narrow(path);
}

// Follows a link in the last component of `path`: the file it leads to,
// when the name is a link to an existing file; else the path as it is.
bool follow_last_link(std::string& path) {
    const auto name = system_path(path);
    if (!name) return false;
    FileFacts itself;
    if (!facts_of_name(*name, itself, true) || !itself.reparse_point()) return true;
    const HANDLE h = open_for_facts(*name);
    if (h == INVALID_HANDLE_VALUE) return true;  // a link that leads nowhere is itself the entry
    const auto reached = final_path(h);
    ::CloseHandle(h);
    if (!reached) return false;
    path = *reached;
    return true;
}

// The directory part of `path` ("." when there is none) and its last
// component; both separators count, and a drive ("C:") is a directory.
void split_path(const std::string& path, std::string& dir, std::string& base) {
    const auto sep = path.find_last_of("/\\");
    if (sep == std::string::npos) {
        const bool drive = path.size() >= 2 && path[1] == ':';
        dir = drive ? path.substr(0, 2) : std::string(".");
        base = drive ? path.substr(2) : path;
        return;
    }
    dir = path.substr(0, sep + 1);
    base = path.substr(sep + 1);
}

IoStatus close_after(HANDLE h, IoStatus status) {
    ::CloseHandle(h);
    return status;
}

// The target's name, its last part cut (at the start of a character) so
// that a dot and six more characters still fit the limit for a name part,
// counted in UTF-16 units and in UTF-8 bytes (the limit of a file system
// whose names are bytes, as under wine).
std::string temp_stem(const std::string& target) {
    const auto sep = target.find_last_of("/\\:");
    const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
    constexpr std::size_t room = longest_part - 7;
    std::size_t units = 0, i = start;
    while (i < target.size()) {
        const auto lead = static_cast<unsigned char>(target[i]);
        const std::size_t bytes = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        units += bytes == 4 ? 2 : 1;
        if (units > room || i + bytes - start > room) break;
        i += bytes;
    }
    return target.substr(0, std::min(i, target.size()));
}

// A name for a new file beside `target`: the target's name (see temp_stem),
// a dot and six letters or digits, as mkstemp makes them.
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

IoStatus open_work(const std::string& path, NativeFile& file, const std::function<void()>& on_wait) {
    return open_work(path, file, [&](std::optional<std::uint64_t>) {
        if (on_wait) on_wait();
    });
}

IoStatus open_work(const std::string& path, NativeFile& file, const HolderNotice& on_wait) {
    const auto name = system_path(path);
    if (!name) return too_long();
    bool told = false;
    // A name that the run it waited for has deleted stays until the last
    // handle to that file is closed: the name is tried again, a while.
    constexpr int attempts = 200;
    IoStatus status;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The name itself is opened, never what a symbolic link or junction
        // of that name points to.
        const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            status = open_failure(*name);
            if (told && status.errc == IoErrc::permission_denied) {
                ::Sleep(10);
                continue;
            }
            return status;
        }
        FileFacts held;
        status = facts_of(h, held);
        if (status) status = check_work_facts(held);
        if (status && owned_by_another_user(h)) status = {IoErrc::other_owner, 0};
        if (!status) return close_after(h, status);
        status = lock_whole_file(h, true, false);
        if (!status) {
            if (status.system_code != ERROR_LOCK_VIOLATION) return close_after(h, status);
            if (!told && on_wait) {
                told = true;
                try {
                    // Windows does not tell who holds a lock.
                    on_wait(std::nullopt);
                } catch (...) {
                    ::CloseHandle(h);
                    throw;
                }
            }
            told = true;
            status = wait_for_lock(h);
            if (!status) return close_after(h, status);
        }
        // The run that held the lock may have deleted the name, and another
        // may have made a new file of it: only the file the name names now
        // is the work file.
        FileFacts named;
        if (delete_pending(h) || !facts_of_name(*name, named, true) || !(named.identity == held.identity)) {
            ::CloseHandle(h);
            continue;
        }
        status = check_work_facts(named);
        // Emptied only now that it is known to be ours and a regular file of
        // one name, so that anything else of that name is left alone.
        if (status) {
            FILE_END_OF_FILE_INFO end{};
            if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end)) status = last_error();
        }
        if (!status) return close_after(h, status);
        file = native_of(h);
        return status;
    }
    return status ? from_win32(ERROR_SHARING_VIOLATION) : status;
}

IoStatus check_work_name(const std::string& path) {
    FileFacts facts;
    IoStatus status = facts_of_name(path, facts, true);
    if (!status) return missing(static_cast<DWORD>(status.system_code)) ? IoStatus{} : status;
    status = check_work_facts(facts);
    if (!status) return status;
    const auto name = system_path(path);
    if (!name) return too_long();
    const HANDLE h = ::CreateFileW(name->c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, share_all, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    const bool foreign = owned_by_another_user(h);
    ::CloseHandle(h);
    return foreign ? IoStatus{IoErrc::other_owner, 0} : IoStatus{};
}

IoStatus file_id(NativeFile file, FileId& id) {
    FileFacts facts;
    const IoStatus status = facts_of(handle_of(file), facts);
    if (!status) return status;
    id = {facts.identity.volume, facts.identity.index};
    return {};
}

bool remove_if_same(const std::string& path, const FileId& id) {
    const auto name = system_path(path);
    return name && delete_if_same(name->c_str(), {static_cast<DWORD>(id.device), id.inode});
}

namespace {

// A name that the system takes for a device of its own (CON, con.rom, NUL,
// COM1, LPT1, ...): the full path it makes of it is the device's.
bool device_name(const std::wstring& name) {
    if (name.starts_with(L"\\\\")) return false;
    wchar_t full[MAX_PATH];
    const DWORD length = ::GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
    return length > 4 && length < MAX_PATH && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

}  // namespace

IoStatus examine_output(const std::string& path, OutputTarget& target) {
    target = {};
    target.path = path;
    const auto name = system_path(path);
    if (!name) return too_long();
    if (device_name(*name)) {
        target.kind = OutputKind::device;
        return {};
    }
    const HANDLE h = open_for_facts(*name);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (!missing(code)) return from_win32(code);
        FileFacts itself;
        if (facts_of_name(*name, itself, true) && itself.reparse_point()) target.kind = OutputKind::dangling_link;
        return {};
    }
    FileFacts facts;
    const IoStatus status = facts_of(h, facts);
    if (!status) return close_after(h, status);
    if (facts.type == FILE_TYPE_CHAR) target.kind = OutputKind::device;
    else if (facts.type == FILE_TYPE_PIPE) target.kind = OutputKind::fifo;
    else if (!facts.disk_file) target.kind = OutputKind::other;
    else if (facts.directory()) target.kind = OutputKind::directory;
    else target.kind = OutputKind::regular;
    // A link to a regular file: the file it leads to is replaced, beside
    // itself, and the link stays a link.
    FileFacts itself;
    if (target.kind == OutputKind::regular && facts_of_name(*name, itself, true) && itself.reparse_point()) {
        const auto reached = final_path(h);
        if (reached) target.path = *reached;
        else target.kind = OutputKind::other;
    }
    ::CloseHandle(h);
    return {};
}

// True when another program has `name` open in a way that keeps it from
// being replaced (it did not share deleting).
bool in_use(const std::wstring& name) {
    const HANDLE h = ::CreateFileW(name.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

IoStatus check_writable(const std::string& path) {
    const auto name = system_path(path);
    if (!name) return too_long();
    const HANDLE h =
        ::CreateFileW(name->c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return open_failure(*name);
    ::CloseHandle(h);
    // A file another program holds open could be written to but not
    // replaced: that is found now, before any work.
    if (in_use(*name)) return from_win32(ERROR_SHARING_VIOLATION);
    return {};
}

bool same_entry(const std::string& a, const std::string& b) {
    std::string pa = a, pb = b;
    if (!follow_last_link(pa) || !follow_last_link(pb)) return false;
    std::string dir_a, base_a, dir_b, base_b;
    split_path(pa, dir_a, base_a);
    split_path(pb, dir_b, base_b);
    if (base_a.empty() || base_a == "." || base_a == "..") return false;
    // Names differing in letter case are one name on Windows file systems.
    const std::wstring wa = widen(base_a), wb = widen(base_b);
    if (::CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                               TRUE) != CSTR_EQUAL)
        return false;
    FileFacts da, db;
    return facts_of_name(dir_a, da) && facts_of_name(dir_b, db) && da.identity == db.identity;
}

IoStatus create_temp_beside(const std::string& target, NativeFile& file, std::string& temp_path) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t state = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 32);
    constexpr int attempts = 100;
    const std::string stem = temp_stem(target);
    IoStatus status;
    for (int i = 0; i < attempts; ++i) {
        const std::string candidate = temp_candidate(stem, state);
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

std::string folder_name(const std::string& target) {
    std::string name = target;
    // "C:\" and "\" stay what they are.
    while (name.size() > 1 && (name.back() == '/' || name.back() == '\\') &&
           !(name.size() == 3 && name[1] == ':'))
        name.pop_back();
    return name;
}

IoStatus create_temp_folder_beside(const std::string& target, std::string& temp_path) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t state = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{::GetCurrentProcessId()} << 32);
    constexpr int attempts = 100;
    const std::string stem = temp_stem(folder_name(target));
    IoStatus status;
    for (int i = 0; i < attempts; ++i) {
        const std::string candidate = temp_candidate(stem, state);
        const auto name = system_path(candidate);
        if (!name) return too_long();
        // The folder gets the permissions its parent gives new folders.
        if (::CreateDirectoryW(name->c_str(), nullptr)) {
            temp_path = candidate;
            return {};
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) return from_win32(code);
        status = from_win32(code);
    }
    return status;
}

IoStatus create_in_folder(const std::string& folder, const std::string& file_name, NativeFile& file) {
    const auto name = system_path(folder + "\\" + file_name);
    if (!name) return too_long();
    const HANDLE h = ::CreateFileW(name->c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return open_failure(*name);
    file = native_of(h);
    return {};
}

IoStatus place_folder(const std::string& folder, const std::string& target) {
    const auto source = system_path(folder);
    const auto destination = system_path(folder_name(target));
    if (!source || !destination) return too_long();
    // Without MOVEFILE_REPLACE_EXISTING a name that exists is refused.
    if (!::MoveFileExW(source->c_str(), destination->c_str(), MOVEFILE_WRITE_THROUGH)) return last_error();
    return {};
}

void remove_folder(const std::string& folder) {
    const auto name = system_path(folder);
    if (!name) return;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((*name + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                ::DeleteFileW((*name + L"\\" + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(name->c_str());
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

bool copy_range(NativeFile, std::uint64_t, NativeFile, std::uint64_t, std::uint64_t, std::uint64_t& copied,
                IoStatus& status) {
    // No copy between two handles inside the system: the caller copies.
    copied = 0;
    status = {};
    return false;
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
    if (!::MoveFileExW(source->c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = ::GetLastError();
        // A target that another program has opened since is in use, which
        // the move reports as a denied access.
        if (code == ERROR_ACCESS_DENIED && in_use(*target)) return from_win32(ERROR_SHARING_VIOLATION);
        return from_win32(code);
    }
    return {};
}

void remove(const std::string& path) {
    if (const auto name = system_path(path)) ::DeleteFileW(name->c_str());
}

std::string describe(int system_code) {
    switch (system_code) {
    // Our own limits on names (see system_path), in the words Linux uses.
    case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return "The file is in use by another program";
    default: break;
    }
    // The system's own words, in the user's language.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(system_code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "Unknown error " + std::to_string(system_code);
    std::string message = narrow(text, length);
    ::LocalFree(text);
    // One line, without the closing full stop.
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
    return message;
}

}  // namespace zozo::platform::os
