// The operating system seam on Windows: arguments, standard streams, the
// console, the key press and the preview's screen.

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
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

// The preview's own screen buffer on a console without virtual-terminal
// mode, and the one it was put up over.
std::atomic<HANDLE> colour_screen{nullptr};
HANDLE colour_origin = nullptr;

void put_back_earlier_screen() {
    const HANDLE screen = colour_screen.exchange(nullptr);
    if (screen == nullptr) return;
    ::SetConsoleActiveScreenBuffer(colour_origin);
    ::CloseHandle(screen);
}

// Standard output's text when it is a console: whole lines, through the
// console's wide call.
ConsoleLines* standard_lines = nullptr;

void flush_standard_lines() {
    if (standard_lines != nullptr) standard_lines->flush();
}

BOOL WINAPI write_console_w(HANDLE console, const void* text, DWORD count, DWORD* written, void* reserved) {
    return ::WriteConsoleW(console, text, count, written, reserved);
}

// Started by a double-click or a drop on the program: its console window
// closes when it ends, so the last lines wait for a key first.
void pause_before_closing() {
    flush_standard_lines();
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    write_console_text(out, "\nPress any key to close this window");
    wait_key();
}

// True when this process alone has its console, in a window of its own that
// closes with it: not started from a prompt (which shares the console), nor
// with standard input or output redirected. A console whose window is not
// shown (a pseudo console, such as Windows Terminal's tab, or wine's console
// on a Unix terminal) belongs to something that stays.
bool console_closes_at_exit() {
    DWORD processes[2];
    if (!stdin_is_terminal() || !stdout_is_terminal() || ::GetConsoleProcessList(processes, 2) != 1) return false;
    const HWND window = ::GetConsoleWindow();
    return window != nullptr && ::IsWindowVisible(window);
}

}  // namespace

namespace win32 {

WriteConsoleWide write_console_wide = write_console_w;
SetMode set_console_mode = ::SetConsoleMode;

void write_console_text(HANDLE console, std::string_view utf8) {
    // Sizes are bounded by the lines' buffer: a UTF-16 text has no more
    // units than its UTF-8 form has bytes.
    wchar_t wide[ConsoleLines::capacity];
    while (!utf8.empty()) {
        const std::size_t take = std::min(utf8.size(), ConsoleLines::capacity);
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(take), wide,
                                                 static_cast<int>(ConsoleLines::capacity));
        utf8.remove_prefix(take);
        const wchar_t* at = wide;
        DWORD left = length > 0 ? static_cast<DWORD>(length) : 0;
        while (left > 0) {
            DWORD written = 0;
            if (!write_console_wide(console, at, left, &written, nullptr) || written == 0) return;
            at += written;
            left -= written;
        }
    }
}

void restore_console() {
    put_back_earlier_screen();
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
    // The preview writes UTF-8 (its block characters) to a console, which is
    // told so until the process ends.
    if (stdout_is_terminal()) {
        const UINT current = ::GetConsoleOutputCP();
        if (current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
            saved_code_page = current;
            code_page_changed = true;
            std::atexit(restore_code_page);
            ensure_console_handler();
        }
        // Messages and listings go to the console as whole lines of UTF-16
        // text; the last unfinished line at the end.
        static ConsoleLines lines([](std::string_view text) {
            write_console_text(::GetStdHandle(STD_OUTPUT_HANDLE), text);
        });
        standard_lines = &lines;
        Console::use_standard_lines(&lines);
        std::atexit(flush_standard_lines);
        // Run before the flush above (the handlers run last first).
        if (console_closes_at_exit()) std::atexit(pause_before_closing);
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
    // A prompt on an unfinished line is shown before the wait.
    flush_standard_lines();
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
    // the console's own language only in virtual-terminal mode (screen_kind
    // has found that it takes it); its own screen buffer needs none.
    if (colour_screen.load() == nullptr && ::GetConsoleMode(out, &mode)) {
        screen_output_mode.save(out, mode);
        set_console_mode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    ensure_console_handler();
    leave_armed = true;
}

ScreenKind screen_kind(NativeFile terminal) {
    const HANDLE out = handle_of(terminal);
    DWORD mode = 0;
    if (!::GetConsoleMode(out, &mode)) return ScreenKind::none;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return ScreenKind::escape_sequences;
    // Tried and put back: set_screen_restore turns it on for the preview.
    if (set_console_mode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        ::SetConsoleMode(out, mode);
        return ScreenKind::escape_sequences;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    return ::GetConsoleScreenBufferInfo(out, &info) ? ScreenKind::console_colours : ScreenKind::none;
}

bool open_colour_screen(NativeFile terminal, TerminalSize& size, ColourTable& colours) {
    const HANDLE out = handle_of(terminal);
    // The colours the console shows, where it tells them; else those of VGA.
    for (unsigned i = 0; i < 16; ++i) {
        const std::uint8_t low = (i & 8) ? 0x55 : 0, high = (i & 8) ? 0xFF : 0xAA;
        colours[i] = {(i & 4) ? high : low, (i & 2) ? high : low, (i & 1) ? high : low};
    }
    colours[6] = {0xAA, 0x55, 0x00};  // brown
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (::GetConsoleScreenBufferInfoEx(out, &info)) {
        for (unsigned i = 0; i < 16; ++i) {
            const COLORREF c = info.ColorTable[i];
            colours[i] = {GetRValue(c), GetGValue(c), GetBValue(c)};
        }
    }
    size = terminal_size(terminal);
    const HANDLE screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return false;
    const COORD cells{static_cast<SHORT>(size.columns), static_cast<SHORT>(size.rows)};
    ::SetConsoleScreenBufferSize(screen, cells);
    const CONSOLE_CURSOR_INFO hidden{1, FALSE};
    ::SetConsoleCursorInfo(screen, &hidden);
    colour_origin = out;
    colour_screen = screen;
    ensure_console_handler();
    if (!::SetConsoleActiveScreenBuffer(screen)) {
        colour_screen = nullptr;
        ::CloseHandle(screen);
        return false;
    }
    return true;
}

void paint_colour_screen(const std::uint8_t* attributes, unsigned columns, unsigned rows) {
    const HANDLE screen = colour_screen.load();
    if (screen == nullptr || columns == 0 || rows == 0) return;
    std::vector<CHAR_INFO> cells(std::size_t{columns} * rows);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].Char.UnicodeChar = 0x2580;  // upper half block
        cells[i].Attributes = attributes[i];
    }
    SMALL_RECT region{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    ::WriteConsoleOutputW(screen, cells.data(), {static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, {0, 0},
                          &region);
}

void close_colour_screen() { put_back_earlier_screen(); }

void set_screen_redraw(const char*, std::size_t) {}

void clear_screen_restore() {
    if (!leave_armed.exchange(false)) return;
    screen_output_mode.restore();
    screen_input_mode.restore();
}

}  // namespace zozo::platform::os
