// The operating system seam on Windows: clean-up on Ctrl-C and Ctrl-Break
// (the counterparts of SIGINT), on the console window closing (SIGHUP) and
// on the user logging off or the system shutting down (SIGTERM).
//
// The console event handler runs on a thread of its own while the run goes
// on. Holding "signals" back is a lock the handler must take before it
// deletes anything, so that creating a file and registering it is one step
// for it; once it has the lock it never gives it back, and the process ends
// with the exit code of Ctrl-C.

#include <atomic>
#include <cstring>
#include <cwchar>

#include "platform/os.hpp"
#include "platform/win32/console_state.hpp"
#include "platform/win32/native.hpp"

namespace zozo::platform::os {

using namespace win32;

namespace {

constexpr int slot_count = 8;
constexpr std::size_t path_capacity = 4096;

// A lock that may be taken again by its owner, ready before main runs.
class RecursiveLock {
public:
    RecursiveLock() { ::InitializeCriticalSection(&section_); }
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;
    void lock() { ::EnterCriticalSection(&section_); }
    void unlock() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

RecursiveLock files_lock;
int hold_depth = 0;  // of the run's own thread

// A path to delete and the file it named when it was registered.
struct CleanupSlot {
    wchar_t path[path_capacity];
    FileIdentity identity;
    bool folder;
};

CleanupSlot cleanup_slots[slot_count];
bool slot_used[slot_count];
std::atomic<bool> cleanup_installed{false};
// Set once a console event waits for the lock to clean up.
std::atomic<bool> cleanup_waiting{false};

// Deletes the files in the folder of `slot`, then the folder, while its
// name names the folder registered.
void remove_folder_slot(const CleanupSlot& slot) {
    const HANDLE h = ::CreateFileW(slot.path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FileFacts facts;
    const bool same = facts_of(h, facts) && facts.directory() && facts.identity == slot.identity;
    ::CloseHandle(h);
    if (!same) return;
    static wchar_t name[path_capacity + 2 + MAX_PATH];
    const std::size_t length = std::wcslen(slot.path);
    std::wmemcpy(name, slot.path, length);
    name[length] = L'\\';
    name[length + 1] = L'*';
    name[length + 2] = L'\0';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(name, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            const std::size_t part = std::wcslen(found.cFileName);
            std::wmemcpy(name + length + 1, found.cFileName, part + 1);
            // Through a handle, so that a file still open goes at once where the file system can.
            const HANDLE file = ::CreateFileW(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                delete_open_file(file);
                ::CloseHandle(file);
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(slot.path);
}

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return FALSE;
    }
    restore_console();
    // Without the clean-up the system's own handler ends the process.
    if (!cleanup_installed.load()) return FALSE;
    cleanup_waiting = true;
    files_lock.lock();
    // Only the file registered: another run may have given the name to a
    // file of its own since.
    for (int i = 0; i < slot_count; ++i) {
        if (slot_used[i] && !cleanup_slots[i].folder) delete_if_same(cleanup_slots[i].path, cleanup_slots[i].identity);
    }
    for (int i = 0; i < slot_count; ++i) {
        if (slot_used[i] && cleanup_slots[i].folder) remove_folder_slot(cleanup_slots[i]);
    }
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

std::atomic<bool> handler_registered{false};

}  // namespace

namespace win32 {

void ensure_console_handler() {
    if (!handler_registered.exchange(true)) ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace win32

void install_signal_cleanup() {
    cleanup_installed = true;
    ensure_console_handler();
}

namespace {

int register_slot(const std::string& path, bool folder) {
    const auto name = system_path(path);
    if (!name || name->size() >= path_capacity) return -1;
    const HANDLE h = ::CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    FileFacts facts;
    const bool known = facts_of(h, facts) && facts.disk_file && facts.directory() == folder;
    ::CloseHandle(h);
    if (!known) return -1;
    files_lock.lock();
    int slot = -1;
    for (int i = 0; i < slot_count && slot < 0; ++i) {
        if (!slot_used[i]) {
            std::memcpy(cleanup_slots[i].path, name->c_str(), (name->size() + 1) * sizeof(wchar_t));
            cleanup_slots[i].identity = facts.identity;
            cleanup_slots[i].folder = folder;
            slot_used[i] = true;
            slot = i;
        }
    }
    files_lock.unlock();
    return slot;
}

}  // namespace

int register_cleanup_path(const std::string& path) { return register_slot(path, false); }

int register_cleanup_folder(const std::string& path) { return register_slot(path, true); }

void unregister_cleanup_path(int slot) {
    if (slot < 0 || slot >= slot_count) return;
    files_lock.lock();
    slot_used[slot] = false;
    files_lock.unlock();
}

void hold_signals() {
    // A clean-up that waits gets the lock first: the run's thread, holding
    // nothing, waits for the process to end. A critical section is not fair,
    // and a run that holds it again at once could keep the clean-up waiting
    // to its end.
    if (hold_depth == 0 && cleanup_waiting.load()) {
        for (;;) ::Sleep(INFINITE);
    }
    files_lock.lock();
    ++hold_depth;
}

void release_signals() {
    if (hold_depth == 0) return;
    --hold_depth;
    files_lock.unlock();
}

namespace win32 {

IoStatus wait_for_lock(HANDLE file) {
    const int depth = hold_depth;
    for (int i = 0; i < depth; ++i) files_lock.unlock();
    const IoStatus status = lock_whole_file(file, true, true);
    for (int i = 0; i < depth; ++i) files_lock.lock();
    return status;
}

}  // namespace win32

}  // namespace zozo::platform::os
