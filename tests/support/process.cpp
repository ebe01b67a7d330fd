/*
 * Runs a child program with its standard input fed from a string and its output and exit status
 * collected, and gives tests scratch directories and whole-file reads and writes. run_zozo hands
 * its arguments to run_process, which has a Windows version with a reader thread per output pipe
 * and a POSIX version with one poll loop. Both start the child, close the parent's copies of the
 * child's pipe ends, move the data and only then collect the exit status. A program that cannot be
 * started shows differently: Windows throws, POSIX reports exit code 127.
 */
#include "support/process.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <thread>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace zozo::test {

#ifdef _WIN32
namespace {

// Converts UTF-8 in two calls: the first, without a buffer, returns the length and the second
// fills the string. Empty text returns early because the API fails on a length of 0.
std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the child's command-line parser reads it back: quoted
// when it is empty or holds a blank or a quote, with backslashes doubled
// where they precede a quote.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, so one backslash and a quote come out as
        // three backslashes and the quote. Before any other character the backslashes stay as they
        // are.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled; otherwise the last
    // one would escape that quote and the argument would run on into the next.
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// An anonymous pipe whose child end is inherited.
struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;

    bool create(SECURITY_ATTRIBUTES& inherit, bool child_writes) {
        if (!::CreatePipe(&read, &write, &inherit, 0)) return false;
        // CreatePipe made both ends inheritable, so the parent's end is taken out again. A child
        // that inherited the write end of its own input would never see that input end.
        return ::SetHandleInformation(child_writes ? read : write, HANDLE_FLAG_INHERIT, 0) != 0;
    }
    void close_read() { close(read); }
    void close_write() { close(write); }
    ~Pipe() {
        close(read);
        close(write);
    }
    // Nulling the handle lets the destructor run after an explicit close without closing it twice.
    static void close(HANDLE& h) {
        if (h != nullptr) ::CloseHandle(h);
        h = nullptr;
    }
};

// Blocks until ReadFile fails, which happens once every write handle of the pipe is closed and its
// data has been read.
std::string drain(HANDLE pipe) {
    std::string text;
    char buf[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
    return text;
}

}  // namespace

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::string& input) {
    std::wstring command = quote_argument(widen(program));
    for (const auto& a : args) command += L" " + quote_argument(widen(a));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Pipe in, out, err;
    if (!in.create(inherit, false) || !out.create(inherit, true) || !err.create(inherit, true))
        throw std::runtime_error("CreatePipe failed");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    PROCESS_INFORMATION child{};
    const std::wstring application = widen(program);
    const std::wstring directory = cwd.wstring();
    // Wine on a loaded machine now and then fails to start a process that
    // starts the next time; a start that failed ran nothing, so it is tried
    // again, a few times, before the test is failed for it.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        started = ::CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   directory.c_str(), &startup, &child) != 0;
        // Saved at once, since later API calls may overwrite the thread's last error.
        if (!started) error = ::GetLastError();
    }
    if (!started)
        throw std::runtime_error("CreateProcessW failed for " + program + " (error " + std::to_string(error) + ")");
    ::CloseHandle(child.hThread);
    in.close_read();
    // While the parent still held these write ends, the drain threads would never reach the end of
    // the output.
    out.close_write();
    err.close_write();

    ProcessResult result;
    // Each output has its own thread, so a child that fills one pipe is not stalled while this
    // thread is still writing input. The threads fill different members of result, which is not
    // returned before both are joined.
    std::thread out_reader([&] { result.out = drain(out.read); });
    std::thread err_reader([&] { result.err = drain(err.read); });
    std::size_t written = 0;
    while (written < input.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(input.size() - written, 65536));
        // A child may exit or close its input without reading it all; the rest is then dropped and
        // the run still counts.
        if (!::WriteFile(in.write, input.data() + written, want, &n, nullptr) || n == 0) break;
        written += n;
    }
    // Must come before the joins: a child that reads to the end of its input would otherwise keep
    // waiting, and its outputs would stay open.
    in.close_write();
    out_reader.join();
    err_reader.join();
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    ::CloseHandle(child.hProcess);
    result.exit_code = static_cast<int>(code);
    return result;
}

#else
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::string& input) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The duplicates on 0, 1 and 2 are enough. A leftover copy of in_pipe[1] would keep the
        // child's own input from ever ending.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        // _exit skips the exit handlers and stdio buffers copied from the parent. The directory
        // changes before execv, so a relative program path is resolved against cwd.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Writing to a child that has closed its input then fails with an error instead of killing
    // this process. The setting is process-wide and stays after the return.
    signal(SIGPIPE, SIG_IGN);

    ProcessResult result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    // Ends when both outputs reach their end, not when the child exits, so a descendant that still
    // holds one of them keeps the loop going.
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just POLLIN: a hang-up leads to a read that returns 0, which
            // marks that output as finished.
            if (!fds[i].revents) continue;
            if (fds[i].fd == in_fd) {
                ssize_t w = write(in_fd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            std::string& target = fds[i].fd == out_pipe[0] ? result.out : result.err;
            if (r > 0) {
                target.append(buf, static_cast<std::size_t>(r));
            } else {
                if (fds[i].fd == out_pipe[0]) out_open = false;
                else err_open = false;
            }
        }
    }
    // Still open if both outputs ended before all the input was taken.
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

#endif

ProcessResult run_zozo(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::string& input) {
    return run_process(ZOZO_BINARY, args, cwd, input);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    // A name no other directory has, made with create_directory, which
    // fails when the name is taken.
    std::random_device seed;
    std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps 48 bits, which are exactly 12 hex digits; with the prefix that makes 22
        // characters, well inside the buffer.
        std::snprintf(name, sizeof name, "zozo-test-%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
        if (std::filesystem::create_directory(base / name)) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
#ifdef _WIN32
    // A process that has just ended (or the console host it had) may hold a
    // file or the folder for a moment, and Windows keeps what is in use.
    for (int attempt = 0; ec && attempt < 50; ++attempt) {
        // Up to 50 waits of 100 ms, so about 5 seconds of waiting before the directory is left
        // behind.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ec.clear();
        std::filesystem::remove_all(path_, ec);
    }
#endif
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path memory_temp_base() {
    std::error_code ec;
    // With ec, a system without this path yields false rather than an exception, and the usual
    // temporary directory is used.
    return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                        : std::filesystem::temp_directory_path();
}

#ifdef _WIN32
namespace {

// The system's message for `code` as one line without its closing full stop.
std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string message(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr, nullptr);
    ::LocalFree(text);
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) message.pop_back();
    return message;
}

}  // namespace

std::string missing_file_reason() { return system_message(ERROR_FILE_NOT_FOUND); }
std::string missing_folder_reason() { return system_message(ERROR_PATH_NOT_FOUND); }
#else
std::string missing_file_reason() { return "No such file or directory"; }
std::string missing_folder_reason() { return "No such file or directory"; }
#endif

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The size the file has now in one read, then whatever follows it (a file
    // that grew meanwhile, or one whose size is not known beforehand).
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::vector<std::uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Drops the unfilled tail if the file turned out shorter than file_size said.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The last block usually falls short, which makes read fail, so gcount decides whether it
    // still holds bytes to keep.
    char more[65536];
    while (in.read(more, sizeof more) || in.gcount() > 0) bytes.insert(bytes.end(), more, more + in.gcount());
    return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace zozo::test
