#pragma once

// Runs the built zozo binary as a child the test keeps control of: with a
// file size limit (SIGXFSZ ignored, so an oversized write fails with EFBIG as
// on a full disk, or left to its default action), an address-space limit,
// another user, signals ignored from the start or extra environment, with a
// time limit, and with signals sent at chosen moments.
// Standard output and error go to files outside the run's directory, so a
// child that prints much never blocks and the directory holds only what the
// run itself leaves.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace zozo::test {

struct ChildOptions {
    std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE in bytes
    // With a file size limit, SIGXFSZ keeps its default action (ending the
    // process) instead of being ignored.
    bool default_sigxfsz = false;
    std::optional<rlim_t> address_space_limit;  // RLIMIT_AS in bytes
    std::optional<std::pair<uid_t, gid_t>> run_as;
    std::vector<int> ignored_signals;  // ignored when the child starts
    std::vector<std::string> env;      // "NAME=value" added to the environment
};

struct ChildResult {
    int exit_code = -1;  // -1 unless the child exited normally
    int signal = 0;      // the signal that ended it, if any
    bool timed_out = false;
    std::string out, err;
};

class SupervisedChild {
public:
    SupervisedChild(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                    const ChildOptions& options = {})
        : out_path_(logs_.path() / "stdout"), err_path_(logs_.path() / "stderr") {
        const std::string program = ZOZO_BINARY;
        std::vector<std::string> argv_store{program};
        argv_store.insert(argv_store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_store) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::vector<std::string> env_store = options.env;

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            // The child starts as from a plain shell, whatever the test
            // runner ignores or blocks, and dumps no core.
            for (int sig = 1; sig < NSIG; ++sig) {
                if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
            if (options.file_size_limit) {
                // Ignored, SIGXFSZ stays ignored across exec, and a write
                // past the limit fails with EFBIG instead of ending the process.
                if (!options.default_sigxfsz) ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{*options.file_size_limit, *options.file_size_limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
            }
            if (options.address_space_limit) {
                const rlimit limit{*options.address_space_limit, *options.address_space_limit};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
            }
            if (options.run_as) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(options.run_as->second) != 0 ||
                    ::setuid(options.run_as->first) != 0)
                    ::_exit(126);
            }
            for (const std::string& e : env_store) ::putenv(const_cast<char*>(e.c_str()));
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }

    ~SupervisedChild() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    SupervisedChild(const SupervisedChild&) = delete;
    SupervisedChild& operator=(const SupervisedChild&) = delete;

    // True while the child has not ended (it is reaped when it has).
    bool running() {
        if (reaped_) return false;
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) reaped_ = true;
        return !reaped_;
    }

    void send(int sig) {
        if (!reaped_) ::kill(pid_, sig);
    }

    // Sends `sig` the first time `ready()` holds while the child runs, checked
    // between brief pauses for 30 s at most; true when it was sent.
    template <class Ready>
    bool send_when(int sig, Ready&& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (running() && std::chrono::steady_clock::now() < deadline) {
            if (ready()) {
                send(sig);
                return true;
            }
            pause_briefly();
        }
        return false;
    }

    // What the child has written to standard output and standard error so far.
    std::string out_so_far() const { return text_of(out_path_); }
    std::string err_so_far() const { return text_of(err_path_); }

    // Waits for the end of the child; after `limit` it is killed and the
    // result says it timed out.
    ChildResult wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        ChildResult result;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                result.timed_out = true;
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
                }
                reaped_ = true;
                break;
            }
            pause_briefly();
        }
        if (WIFEXITED(status_)) result.exit_code = WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
        result.out = text_of(out_path_);
        result.err = text_of(err_path_);
        return result;
    }

    static void pause_briefly() {
        const timespec t{0, 200'000};  // 0.2 ms
        ::nanosleep(&t, nullptr);
    }

private:
    // Empty when the child ended before it opened the file.
    static std::string text_of(const std::filesystem::path& p) {
        if (!std::filesystem::exists(p)) return {};
        const auto bytes = read_file(p);
        return std::string(bytes.begin(), bytes.end());
    }

    TempDir logs_;
    std::filesystem::path out_path_, err_path_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

inline ChildResult run_supervised(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                  const ChildOptions& options = {},
                                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    SupervisedChild child(args, cwd, options);
    return child.wait(limit);
}

}  // namespace zozo::test
