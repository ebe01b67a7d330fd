#include "platform/keyboard.hpp"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zozo::platform {

namespace {

void read_one_byte() {
    unsigned char byte;
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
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
        read_one_byte();  // a key typed ahead counts, as from a keyboard buffer
        return;
    }
    read_one_byte();
}

}  // namespace zozo::platform
