// The operating system seam on POSIX systems: arguments, terminal, key press
// and the screen restore on signals.

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/os.hpp"
#include "platform/posix/retry.hpp"
#include "platform/posix/signal_list.hpp"

namespace zozo::platform::os {

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }
void prepare_standard_streams() {}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }
NativeFile standard_output() { return STDOUT_FILENO; }

bool write_all(NativeFile file, const char* data, std::size_t size) {
    const int fd = static_cast<int>(file);
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

TerminalSize terminal_size(NativeFile file) {
    winsize ws{};
    if (::ioctl(static_cast<int>(file), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
        return {ws.ws_col, ws.ws_row};
    return {};
}

// A terminal reads the escape sequences; a console of its own colours is
// Windows' alone.
ScreenKind screen_kind(NativeFile) { return ScreenKind::escape_sequences; }
bool open_colour_screen(NativeFile, TerminalSize&, ColourTable&) { return false; }
void paint_colour_screen(const std::uint8_t*, unsigned, unsigned) {}
void close_colour_screen() {}

namespace {

// True when a byte was read; false at the end of input or on an error.
bool read_one_byte(unsigned char& byte) { return retry_on_interrupt([&] { return ::read(STDIN_FILENO, &byte, 1); }) == 1; }

void read_one_byte() {
    unsigned char byte;
    read_one_byte(byte);
}

// A byte that follows within a key's own burst: the bytes of one key arrive
// together, so a pause this long means the key has ended.
constexpr int key_burst_ms = 50;

bool read_byte_of_same_key(unsigned char& byte) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    const int ready = retry_on_interrupt([&] { return ::poll(&fd, 1, key_burst_ms); });
    return ready == 1 && (fd.revents & POLLIN) != 0 && read_one_byte(byte);
}

// Reads the bytes of a key after its first one, so that none of them is left
// for the shell: the rest of an escape sequence (ESC [ parameters final byte,
// ESC O x, ESC with one other byte, or ESC alone) or of a UTF-8 character.
void read_rest_of_key(unsigned char first) {
    unsigned char byte;
    if (first == 0x1B) {
        if (!read_byte_of_same_key(byte)) return;  // ESC alone
        if (byte == '[') {
            while (read_byte_of_same_key(byte) && !(byte >= 0x40 && byte <= 0x7E)) {
            }
        } else if (byte == 'O') {
            read_byte_of_same_key(byte);
        }
        return;
    }
    // A UTF-8 lead byte tells how many continuation bytes follow.
    int continuation = 0;
    if (first >= 0xC2 && first <= 0xDF) continuation = 1;
    if (first >= 0xE0 && first <= 0xEF) continuation = 2;
    if (first >= 0xF0 && first <= 0xF4) continuation = 3;
    while (continuation-- > 0 && read_byte_of_same_key(byte)) {
    }
}

// Restores the saved terminal settings when it goes out of scope.
class RawMode {
public:
    explicit RawMode(const termios& saved) : saved_(saved) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    termios saved_;
    bool active_ = false;
};

}  // namespace

void wait_key() {
    termios saved{};
    if (::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        RawMode raw(saved);
        // A key typed ahead counts, as from a keyboard buffer; all its bytes
        // are read.
        unsigned char first;
        if (read_one_byte(first)) read_rest_of_key(first);
        return;
    }
    read_one_byte();
}

namespace {

constexpr auto restoring_signals = termination_signals;
constexpr std::size_t leave_capacity = 64;

// What the signal handler restores; set before the handlers go in.
int restore_fd = -1;
char restore_sequence[leave_capacity];
std::size_t restore_length = 0;
bool restore_has_termios = false;
termios restore_termios{};
std::array<struct sigaction, restoring_signals.size()> previous_actions{};
std::array<bool, restoring_signals.size()> replaced{};
bool restore_installed = false;

// What draws the screen again after a stop, and the stop's own handling.
std::atomic<const char*> redraw_data{nullptr};
std::atomic<std::size_t> redraw_size{0};
struct sigaction stop_action {};
struct sigaction previous_stop_action {};
bool stop_replaced = false;

// Ctrl-Z: the terminal is given back as it was before the screen was put
// aside, and the process stops as it would have. When it is continued (fg),
// the terminal is set up again as it was at the stop and the screen drawn
// again; the run then goes on where it was.
void stop_on_signal(int) {
    const int saved_errno = errno;
    termios current{};
    const bool have_current = restore_has_termios && ::tcgetattr(STDIN_FILENO, &current) == 0;
    if (restore_has_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore_termios);
    write_all(restore_fd, restore_sequence, restore_length);

    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, nullptr);
    sigset_t unblock, saved_mask;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &unblock, &saved_mask);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGTSTP, &stop_action, nullptr);

    if (have_current) ::tcsetattr(STDIN_FILENO, TCSANOW, &current);
    const char* data = redraw_data.load();
    if (data != nullptr) write_all(restore_fd, data, redraw_size.load());
    errno = saved_errno;
}

void restore_on_signal(int sig) {
    const int saved_errno = errno;
    if (restore_has_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore_termios);
    write_all(restore_fd, restore_sequence, restore_length);
    // Hand the signal on to whatever handled it before (the run's clean-up of
    // unfinished files, or the default action): it is blocked while this
    // handler runs and is delivered to the restored action once we return.
    for (std::size_t i = 0; i < restoring_signals.size(); ++i) {
        if (restoring_signals[i] == sig) {
            if (replaced[i]) ::sigaction(sig, &previous_actions[i], nullptr);
            else ::signal(sig, SIG_DFL);
        }
    }
    ::raise(sig);
    errno = saved_errno;
}

}  // namespace

void set_screen_restore(NativeFile terminal, const char* leave_sequence) {
    if (restore_installed) return;
    restore_fd = static_cast<int>(terminal);
    restore_length = std::min(std::strlen(leave_sequence), leave_capacity);
    std::memcpy(restore_sequence, leave_sequence, restore_length);
    restore_has_termios = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &restore_termios) == 0;
    struct sigaction action {};
    action.sa_handler = restore_on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t i = 0; i < restoring_signals.size(); ++i) {
        replaced[i] = false;
        struct sigaction current {};
        if (::sigaction(restoring_signals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        replaced[i] = ::sigaction(restoring_signals[i], &action, &previous_actions[i]) == 0;
    }
    redraw_data = nullptr;
    stop_action.sa_handler = stop_on_signal;
    sigemptyset(&stop_action.sa_mask);
    stop_action.sa_flags = SA_RESTART;
    struct sigaction current {};
    stop_replaced = ::sigaction(SIGTSTP, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
                    ::sigaction(SIGTSTP, &stop_action, &previous_stop_action) == 0;
    restore_installed = true;
}

void set_screen_redraw(const char* data, std::size_t size) {
    redraw_data = nullptr;
    redraw_size = size;
    redraw_data = data;
}

void clear_screen_restore() {
    if (!restore_installed) return;
    for (std::size_t i = 0; i < restoring_signals.size(); ++i) {
        if (replaced[i]) ::sigaction(restoring_signals[i], &previous_actions[i], nullptr);
        replaced[i] = false;
    }
    if (stop_replaced) ::sigaction(SIGTSTP, &previous_stop_action, nullptr);
    stop_replaced = false;
    redraw_data = nullptr;
    if (restore_has_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &restore_termios);
    restore_installed = false;
}

}  // namespace zozo::platform::os
