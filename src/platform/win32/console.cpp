// The operating system seam on Windows: arguments, standard streams, the
// console, the key press and the preview's screen.

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os.hpp"
#include "platform/win32/console_state.hpp"
#include "platform/win32/native.hpp"

#include <shellapi.h>

namespace zozo::platform::os {

using namespace win32;

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return args;
}

namespace {

HANDLE standard_input() { return ::GetStdHandle(STD_INPUT_HANDLE); }

bool is_console(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// A console mode saved to be put back; `armed` says whether it is due.
struct SavedMode {
    std::atomic<bool> armed{false};
    HANDLE console = nullptr;
    DWORD mode = 0;

    void save(HANDLE h, DWORD m) {
        console = h;
        mode = m;
        armed.store(true, std::memory_order_release);
    }
    void restore() {
        if (armed.exchange(false, std::memory_order_acq_rel)) ::SetConsoleMode(console, mode);
    }
};

SavedMode key_input_mode;       // while wait_key reads from the console
SavedMode screen_input_mode;    // while the preview's screen is aside
SavedMode screen_output_mode;   // the output mode before virtual-terminal processing

constexpr std::size_t leave_capacity = 64;
std::atomic<bool> leave_armed{false};
HANDLE leave_terminal = nullptr;
char leave_sequence[leave_capacity];
std::size_t leave_length = 0;

std::atomic<bool> code_page_changed{false};
UINT saved_code_page = 0;

void restore_code_page() {
    if (code_page_changed.exchange(false)) ::SetConsoleOutputCP(saved_code_page);
}

}  // namespace

namespace win32 {

void restore_console() {
    if (leave_armed.exchange(false)) write_all(native_of(leave_terminal), leave_sequence, leave_length);
    screen_output_mode.restore();
    key_input_mode.restore();
    screen_input_mode.restore();
    restore_code_page();
}

}  // namespace win32

void prepare_standard_streams() {
    // Bytes go out and come in as they are: no CR before each LF, no end of
    // input at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Output is UTF-8 (file names, the preview's block characters); a
    // console is told so until the process ends.
    if (stdout_is_terminal()) {
        const UINT current = ::GetConsoleOutputCP();
        if (current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
            saved_code_page = current;
            code_page_changed = true;
            std::atexit(restore_code_page);
            ensure_console_handler();
        }
    }
}

bool stdin_is_terminal() { return is_console(standard_input()); }
bool stdout_is_terminal() { return is_console(::GetStdHandle(STD_OUTPUT_HANDLE)); }
NativeFile standard_output() { return native_of(::GetStdHandle(STD_OUTPUT_HANDLE)); }

bool write_all(NativeFile file, const char* data, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::WriteFile(handle_of(file), data, want, &n, nullptr) || n == 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

TerminalSize terminal_size(NativeFile file) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(file), &info)) return {};
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns <= 0 || rows <= 0) return {};
    return {static_cast<unsigned>(columns), static_cast<unsigned>(rows)};
}

namespace {

// Keys that only change others: pressing one alone is no key press, as on
// a terminal where it sends nothing.
bool modifier_only(WORD key) {
    switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
    }
}

// True when a key went down; false when the console cannot be read.
bool read_key_down(HANDLE in, KEY_EVENT_RECORD& key) {
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0) return false;
        if (record.EventType != KEY_EVENT) continue;
        key = record.Event.KeyEvent;
        if (key.bKeyDown && !modifier_only(key.wVirtualKeyCode)) return true;
    }
}

// Restores the console's input mode when it goes out of scope.
class KeyMode {
public:
    KeyMode(HANDLE in, DWORD saved) {
        key_input_mode.save(in, saved);
        // One key at a time without echo; Ctrl-C keeps its effect, and an
        // arrow or function key comes as one record, not as an escape
        // sequence.
        const DWORD raw = saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                      ENABLE_VIRTUAL_TERMINAL_INPUT);
        ::SetConsoleMode(in, raw);
    }
    ~KeyMode() { key_input_mode.restore(); }
    KeyMode(const KeyMode&) = delete;
    KeyMode& operator=(const KeyMode&) = delete;
};

}  // namespace

void wait_key() {
    const HANDLE in = standard_input();
    DWORD saved = 0;
    if (in != nullptr && in != INVALID_HANDLE_VALUE && ::GetConsoleMode(in, &saved)) {
        ensure_console_handler();
        KeyMode mode(in, saved);
        // A key typed ahead counts; a character outside the basic plane
        // comes in two key records, both of which are read.
        KEY_EVENT_RECORD key{};
        if (read_key_down(in, key) && IS_HIGH_SURROGATE(key.uChar.UnicodeChar)) read_key_down(in, key);
        return;
    }
    // Not a console: one byte, the end of input or a failed read counts.
    unsigned char byte = 0;
    DWORD n = 0;
    if (in != nullptr && in != INVALID_HANDLE_VALUE) ::ReadFile(in, &byte, 1, &n, nullptr);
}

void set_screen_restore(NativeFile terminal, const char* leave) {
    if (leave_armed.load()) return;
    const HANDLE out = handle_of(terminal);
    leave_terminal = out;
    leave_length = std::min(std::strlen(leave), leave_capacity);
    std::memcpy(leave_sequence, leave, leave_length);
    DWORD mode = 0;
    if (::GetConsoleMode(standard_input(), &mode)) screen_input_mode.save(standard_input(), mode);
    // The preview's escape sequences (colours, alternate screen, cursor) are
    // the console's own language only in virtual-terminal mode.
    if (::GetConsoleMode(out, &mode)) {
        screen_output_mode.save(out, mode);
        ::SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    ensure_console_handler();
    leave_armed = true;
}

void set_screen_redraw(const char*, std::size_t) {}

void clear_screen_restore() {
    if (!leave_armed.exchange(false)) return;
    screen_output_mode.restore();
    screen_input_mode.restore();
}

}  // namespace zozo::platform::os
