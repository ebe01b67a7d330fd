#include "platform/keyboard.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace zozo::platform {

namespace {

// True when a byte was read; false at the end of input or on an error.
bool read_one_byte(unsigned char& byte) {
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

void read_one_byte() {
    unsigned char byte;
    read_one_byte(byte);
}

// A byte that follows within a key's own burst: the bytes of one key arrive
// together, so a pause this long means the key has ended.
constexpr int key_burst_ms = 50;

bool read_byte_of_same_key(unsigned char& byte) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, key_burst_ms);
    } while (ready < 0 && errno == EINTR);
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
        unsigned char first;
        if (read_one_byte(first)) read_rest_of_key(first);  // a key typed ahead counts, as from a keyboard buffer
        return;
    }
    read_one_byte();
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace zozo::platform
