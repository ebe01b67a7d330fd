#include "platform/terminal.hpp"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>

namespace zozo::platform {

namespace {

constexpr std::string_view enter_sequence = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view leave_sequence = "\x1b[0m\x1b[?1049l\x1b[?25h";
// On a signal the output may have been cut inside an escape sequence; CAN
// cancels it before the screen is restored.
constexpr std::string_view signal_leave_sequence = "\x18\x1b[0m\x1b[?1049l\x1b[?25h";
constexpr std::string_view upper_half_block = "\xE2\x96\x80";  // U+2580

constexpr std::array<int, 3> restoring_signals = {SIGINT, SIGTERM, SIGHUP};

// Whole-write to a descriptor; false when the descriptor refuses the bytes.
// Async-signal-safe.
bool write_all(int fd, const char* data, std::size_t size) {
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

// What the signal handler restores; set before the handlers go in.
int signal_fd = -1;
bool signal_has_termios = false;
termios signal_termios{};
std::array<struct sigaction, restoring_signals.size()> previous_actions{};
std::array<bool, restoring_signals.size()> replaced{};

void restore_on_signal(int sig) {
    const int saved_errno = errno;
    if (signal_has_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &signal_termios);
    write_all(signal_fd, signal_leave_sequence.data(), signal_leave_sequence.size());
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

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

Rgb shown_colour(DacColour c) { return {dac_to_8bit(c.red), dac_to_8bit(c.green), dac_to_8bit(c.blue)}; }

void append_colour(std::string& out, bool foreground, Rgb c) {
    out += foreground ? "\x1b[38;2;" : "\x1b[48;2;";
    out += std::to_string(c.r);
    out += ';';
    out += std::to_string(c.g);
    out += ';';
    out += std::to_string(c.b);
    out += 'm';
}

}  // namespace

TerminalSize terminal_size(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) return {ws.ws_col, ws.ws_row};
    return {};
}

TerminalPresenter::TerminalPresenter(Writer write, TerminalSize size) : write_(std::move(write)), size_(size) {}

TerminalPresenter::TerminalPresenter(int fd) : size_(terminal_size(fd)), signal_fd_(fd) {
    auto failed = std::make_shared<bool>(false);
    write_ = [fd, failed](std::string_view bytes) {
        if (!*failed) *failed = !write_all(fd, bytes.data(), bytes.size());
    };
}

TerminalPresenter::~TerminalPresenter() { restore_screen(); }

void TerminalPresenter::save_screen() {
    if (aside_) return;
    if (signal_fd_ >= 0) install_signal_handlers();
    aside_ = true;
    write_(enter_sequence);
}

void TerminalPresenter::restore_screen() {
    if (!aside_) return;
    write_(leave_sequence);
    aside_ = false;
    if (signal_fd_ >= 0) remove_signal_handlers();
}

// The frame is fitted into the terminal with square pixels, a cell being one
// pixel wide and two tall: as wide as the terminal when that leaves room for
// the height, else as tall as the terminal, and centred. Each cell half shows
// the frame pixel nearest to its centre.
void TerminalPresenter::show(const Vga& vga) {
    const unsigned columns = size_.columns;
    const unsigned rows = size_.rows;
    unsigned image_width;   // in cells
    unsigned image_height;  // in half cells (pixel rows)
    if (columns * 3 >= rows * 2 * 4) {
        image_height = rows * 2;
        image_width = image_height * 4 / 3;
    } else {
        image_width = columns;
        image_height = image_width * 3 / 4;
    }
    const unsigned image_rows = (image_height + 1) / 2;
    const unsigned left = (columns - image_width) / 2;
    const unsigned top = (rows - image_rows) / 2;

    // The colour of half row `half` (0 = upper) of cell (x, y).
    auto sample = [&](unsigned x, unsigned y, unsigned half) -> Rgb {
        if (x < left || x >= left + image_width || y < top) return {};
        const unsigned pixel_row = (y - top) * 2 + half;
        if (pixel_row >= image_height) return {};
        const unsigned fx = ((x - left) * 2 + 1) * Vga::frame_width / (image_width * 2);
        const unsigned fy = (pixel_row * 2 + 1) * Vga::frame_height / (image_height * 2);
        return shown_colour(vga.pixel_colour(fx, fy));
    };

    std::string out;
    out.reserve(static_cast<std::size_t>(columns) * rows * 8 + 64);
    bool have_colours = false;
    Rgb fg, bg;
    for (unsigned y = 0; y < rows; ++y) {
        out += "\x1b[";
        out += std::to_string(y + 1);
        out += ";1H";
        for (unsigned x = 0; x < columns; ++x) {
            const Rgb upper = sample(x, y, 0);
            const Rgb lower = sample(x, y, 1);
            if (!have_colours || upper != fg) append_colour(out, true, upper);
            if (!have_colours || lower != bg) append_colour(out, false, lower);
            have_colours = true;
            fg = upper;
            bg = lower;
            out += upper_half_block;
        }
    }
    write_(out);
}

void TerminalPresenter::install_signal_handlers() {
    if (handlers_installed_) return;
    signal_fd = signal_fd_;
    signal_has_termios = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &signal_termios) == 0;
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
    handlers_installed_ = true;
}

void TerminalPresenter::remove_signal_handlers() {
    if (!handlers_installed_) return;
    for (std::size_t i = 0; i < restoring_signals.size(); ++i) {
        if (replaced[i]) ::sigaction(restoring_signals[i], &previous_actions[i], nullptr);
        replaced[i] = false;
    }
    if (signal_has_termios) ::tcsetattr(STDIN_FILENO, TCSANOW, &signal_termios);
    handlers_installed_ = false;
}

}  // namespace zozo::platform
