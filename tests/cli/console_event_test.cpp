// Ctrl-C and Ctrl-Break sent to zozo.exe while it writes the output of a
// DARK run on a 32 MiB image: the run ends as Ctrl-C ends a program, and the
// output path holds the earlier file or, when the run was done first, the
// complete image; the unfinished output and the work files are gone.
//
// zozo.exe runs in a console of its own, which this test attaches to for
// sending the event and leaves again. A run that waits for a work file held
// elsewhere is ended the same way.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t image_size = 32u << 20;
constexpr std::uint32_t logo_pos = 0x100000;
constexpr DWORD ended_by_ctrl_c = 0xC000013A;

Bytes large_image() {
    RomPlan plan;
    plan.size = image_size;
    plan.fill = 0x5A;
    plan.control_block = image_size - 0x10000;
    ModulePlan logo;
    logo.offset = logo_pos;
    logo.id = 0x4C00;
    logo.footprint = 0x10000;
    logo.expanded = 153618;
    logo.payload = Bytes(0x800, 0x11);
    plan.modules = {logo};
    return make_rom(plan);
}

// The size of the unfinished output beside out.rom, asked of the open file
// itself (a folder listing may show an old size while it is written).
std::optional<std::uint64_t> unfinished_output_size(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().wstring().rfind(L"out.rom.", 0) != 0) continue;
        const HANDLE h = ::CreateFileW(e.path().c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size{};
        const bool known = ::GetFileSizeEx(h, &size) != 0;
        ::CloseHandle(h);
        if (known) return static_cast<std::uint64_t>(size.QuadPart);
    }
    return std::nullopt;
}

// Under wine the first new console starts wine's desktop process in the
// folder of the program it was made for, and for the half minute that process
// lingers the folder cannot be removed. The first console is therefore made
// for a run of `zozo.exe --version` in this program's own folder.
void open_first_console_here() {
    static bool done = false;
    if (done) return;
    done = true;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring program = fs::path(ZOZO_BINARY).wstring();
    std::wstring command = L"zozo.exe --version";
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                          nullptr, &startup, &child))
        return;
    ::WaitForSingleObject(child.hProcess, 10000);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
}

struct Outcome {
    DWORD exit_code = 0;
    bool sent = false;
};

// Runs `command` (zozo.exe with its arguments) in a new console with its
// standard streams on NUL, waits until `ready` says the moment has come, and
// sends `event` to the console.
template <class Ready>
Outcome run_and_interrupt(const fs::path& dir, DWORD event, std::wstring command, Ready ready) {
    open_first_console_here();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE out = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
    const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    const std::wstring program = fs::path(ZOZO_BINARY).wstring();
    PROCESS_INFORMATION child{};
    // Ctrl-Break goes to a process group, which zozo.exe then leads; a new
    // group would ignore Ctrl-C, which therefore goes to the whole console.
    const DWORD flags = CREATE_NEW_CONSOLE | (event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0);
    const bool started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                          dir.c_str(), &startup, &child) != 0;
    ::CloseHandle(out);
    ::CloseHandle(in);
    Outcome outcome;
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed: " << ::GetLastError();
        return outcome;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT && std::chrono::steady_clock::now() < until) {
        if (ready()) {
            // This process ignores the event it sends to everything on the
            // console, and takes its own handling back afterwards.
            ::FreeConsole();
            if (::AttachConsole(child.dwProcessId)) {
                ::SetConsoleCtrlHandler(nullptr, TRUE);
                const DWORD group = event == CTRL_BREAK_EVENT ? child.dwProcessId : 0;
                outcome.sent = ::GenerateConsoleCtrlEvent(event, group) != 0;
                ::FreeConsole();
                ::SetConsoleCtrlHandler(nullptr, FALSE);
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (::WaitForSingleObject(child.hProcess, 60000) == WAIT_TIMEOUT) {
        ::TerminateProcess(child.hProcess, 99);
        ::WaitForSingleObject(child.hProcess, INFINITE);
        ADD_FAILURE() << "zozo.exe did not end";
    }
    ::GetExitCodeProcess(child.hProcess, &outcome.exit_code);
    ::CloseHandle(child.hProcess);
    ::CloseHandle(child.hThread);
    return outcome;
}

// DARK, interrupted once its unfinished output holds `fraction` of the image.
Outcome run_and_interrupt(const fs::path& dir, DWORD event, double fraction) {
    return run_and_interrupt(dir, event, L"zozo.exe DARK image.rom out.rom -s", [&] {
        const auto size = unfinished_output_size(dir);
        return size && *size >= fraction * image_size;
    });
}

// Runs DARK four times, sending `event` at the start of writing, half way
// (twice) and near the end. Returns false when the system cannot send it.
bool interrupt_runs(DWORD event) {
    const Bytes image = large_image();
    TempDir reference(memory_temp_base());
    write_file(reference / "image.rom", image);
    const ProcessResult done = run_zozo({"DARK", "image.rom", "complete.rom", "-s"}, reference.path());
    EXPECT_EQ(done.exit_code, 0) << done.out;
    const Bytes complete = read_file(reference / "complete.rom");

    const std::string earlier = "earlier image";
    int interrupted = 0;
    for (const double fraction : {0.0, 0.5, 0.5, 0.9}) {
        SCOPED_TRACE("sent at " + std::to_string(fraction));
        TempDir dir(memory_temp_base());
        write_file(dir / "image.rom", image);
        write_file(dir / "out.rom", earlier);
        const Outcome o = run_and_interrupt(dir.path(), event, fraction);
        if (!o.sent && interrupted == 0) return false;
        const Bytes out = read_file(dir / "out.rom");
        if (o.exit_code == ended_by_ctrl_c) {
            ++interrupted;
            EXPECT_EQ(std::string(out.begin(), out.end()), earlier);
        } else {
            // The run was done before the event reached it.
            EXPECT_EQ(o.exit_code, 0u);
            EXPECT_TRUE(out == complete);
        }
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.rom", "out.rom"}));
    }
    // At least one run must have been caught while writing, or nothing
    // would be shown about the clean-up.
    EXPECT_GT(interrupted, 0);
    return true;
}

TEST(ConsoleEvents, CtrlCLeavesTheEarlierOutputAndNoUnfinishedFile) {
    EXPECT_TRUE(interrupt_runs(CTRL_C_EVENT)) << "Ctrl-C could not be sent";
}

TEST(ConsoleEvents, CtrlBreakLeavesTheEarlierOutputAndNoUnfinishedFile) {
    if (!interrupt_runs(CTRL_BREAK_EVENT)) GTEST_SKIP() << "this system cannot send Ctrl-Break (wine cannot)";
}

// A run waiting for a work file that another holds can still be ended: the
// clean-up removes its unfinished output and leaves the held file alone.
TEST(ConsoleEvents, CtrlCWhileWaitingForAHeldWorkFileRemovesOnlyTheRunsOwnFiles) {
    TempDir dir(memory_temp_base());
    write_file(dir / "image.rom", large_image());
    write_file(dir / "out.rom", std::string("earlier image"));
    platform::File held;
    ASSERT_TRUE(held.open_work((dir / "DROVWORK.TMP").string()));
    ASSERT_TRUE(held.write_at(0, "held", 4));

    // DARK creates its unfinished output, then waits for DROVWORK.TMP.
    const Outcome o = run_and_interrupt(dir.path(), CTRL_C_EVENT, 0.0);
    EXPECT_TRUE(o.sent);
    EXPECT_EQ(o.exit_code, ended_by_ctrl_c);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DROVWORK.TMP", "image.rom", "out.rom"}));
    EXPECT_EQ(read_file(dir / "out.rom").size(), 13u);
    std::uint64_t size = 0;
    ASSERT_TRUE(held.size(size));
    EXPECT_EQ(size, 4u);
}

// Ctrl-C while EXTRACT fills its folder: the temporary folder goes with its
// files, and no folder of the name is made.
TEST(ConsoleEvents, CtrlCDuringExtractLeavesNoFolder) {
    // Thirty stored modules of 1 MiB: thirty-one files to write.
    RomPlan plan;
    plan.size = image_size;
    plan.fill = 0x00;
    plan.control_block = image_size - 0x10000;
    for (std::uint32_t i = 0; i < 30; ++i) {
        ModulePlan m;
        m.offset = 0x1000 + i * 0x101000;
        m.id = static_cast<std::uint16_t>(0x4100 + i);
        m.method = 0;
        m.expanded = m.footprint = 1u << 20;
        m.payload = Bytes(1u << 20, static_cast<std::uint8_t>(i));
        plan.modules.push_back(std::move(m));
    }
    const Bytes image = make_rom(plan);
    int interrupted = 0;
    for (const std::size_t files : {1u, 10u, 20u}) {
        SCOPED_TRACE("sent with " + std::to_string(files) + " files written");
        TempDir dir(memory_temp_base());
        write_file(dir / "image.rom", image);
        const Outcome o = run_and_interrupt(dir.path(), CTRL_C_EVENT, L"zozo.exe EXTRACT image.rom out -s", [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir.path(), ec)) {
                if (e.path().filename().wstring().rfind(L"out.", 0) != 0) continue;
                std::size_t n = 0;
                for (const auto& f : fs::directory_iterator(e.path(), ec)) n += f.is_regular_file(ec) ? 1 : 0;
                return n >= files;
            }
            return false;
        });
        if (o.exit_code == ended_by_ctrl_c) {
            ++interrupted;
            std::string left;
            std::error_code ec;
            for (const auto& e : fs::recursive_directory_iterator(dir.path(), ec))
            {
                left += ' ';
                left += fs::relative(e.path(), dir.path()).generic_string();
            }
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"image.rom"}) << "left:" << left;
        } else {
            // The run was done before the event reached it.
            EXPECT_EQ(o.exit_code, 0u);
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"image.rom", "out"}));
        }
    }
    EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace zozo::test
