// The Windows console's own calls: the text of standard output reaches the
// console a line at a time as UTF-16 (the calls counted through the seam
// that stands for WriteConsoleW), and a console that refuses
// virtual-terminal mode gets the preview in its own colours.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/os.hpp"
#include "platform/win32/console_state.hpp"

namespace zozo::platform {
namespace {

namespace win32 = os::win32;

std::vector<std::wstring> written;

BOOL WINAPI record_write(HANDLE, const void* text, DWORD count, DWORD* done, void*) {
    written.emplace_back(static_cast<const wchar_t*>(text), count);
    *done = count;
    return TRUE;
}

// Puts the real call back when it goes.
template <class Seam>
class Replaced {
public:
    Replaced(Seam& seam, Seam with) : seam_(seam), saved_(seam) { seam = with; }
    ~Replaced() { seam_ = saved_; }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;

private:
    Seam& seam_;
    Seam saved_;
};

TEST(WindowsConsole, AnErrorReportIsOneWideCallPerLine) {
    written.clear();
    const Replaced seam(win32::write_console_wide, &record_write);
    const HANDLE console = reinterpret_cast<HANDLE>(1);
    ConsoleLines lines([console](std::string_view text) { win32::write_console_text(console, text); });
    const Console out(stdout, true, &lines);
    // As the run reports a missing file: "nosuch_é.rom".
    out.print("\n");
    out.put_text("nosuch_\xc3\xa9.rom");
    out.print("\n");
    out.put_text("File not found");
    out.print("\nERROR: ");
    out.put_text("File I/O error");
    out.print("\a\n");
    out.flush();
    EXPECT_EQ(written, (std::vector<std::wstring>{L"\n", L"nosuch_\u00e9.rom\n", L"File not found\n",
                                                 L"ERROR: File I/O error\a\n"}));
    // Characters beyond the basic plane arrive as their two UTF-16 units.
    written.clear();
    out.print("\xf0\x9f\x92\xbe disk\n");
    EXPECT_EQ(written, (std::vector<std::wstring>{L"\U0001F4BE disk\n"}));
}

// A console of this process's own, when the system gives it one that works
// (wine gives none without a display): false otherwise.
HANDLE working_console() {
    if (::GetConsoleWindow() == nullptr) ::AllocConsole();
    const HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) return out;
    if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
    return nullptr;
}

BOOL WINAPI refuse_virtual_terminal(HANDLE console, DWORD mode) {
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ::SetConsoleMode(console, mode);
}

TEST(WindowsConsole, AConsoleWithoutVirtualTerminalModeGetsItsOwnColours) {
    const HANDLE out = working_console();
    if (out == nullptr) GTEST_SKIP() << "no working console here (wine has none without a display)";
    const auto terminal = reinterpret_cast<os::NativeFile>(out);
    EXPECT_NE(os::screen_kind(terminal), os::ScreenKind::none);
    const Replaced seam(win32::set_console_mode, &refuse_virtual_terminal);
    ASSERT_EQ(os::screen_kind(terminal), os::ScreenKind::console_colours);
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(out, &mode));
    EXPECT_EQ(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);

    os::TerminalSize size;
    os::ColourTable colours{};
    ASSERT_TRUE(os::open_colour_screen(terminal, size, colours));
    const std::vector<std::uint8_t> attributes(std::size_t{size.columns} * size.rows, 0x9C);
    os::paint_colour_screen(attributes.data(), size.columns, size.rows);
    const HANDLE shown = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    CHAR_INFO cell{};
    SMALL_RECT region{0, 0, 0, 0};
    EXPECT_TRUE(::ReadConsoleOutputW(shown, &cell, {1, 1}, {0, 0}, &region));
    EXPECT_EQ(cell.Char.UnicodeChar, 0x2580);
    EXPECT_EQ(cell.Attributes, 0x9C);
    ::CloseHandle(shown);
    os::close_colour_screen();
    ::CloseHandle(out);
}

}  // namespace
}  // namespace zozo::platform
