#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace zozo::platform {

// Where listings and messages go. `terminal` tells whether the stream is a
// terminal, in which case bytes taken from an image are shown safely.
class Console {
public:
    Console(std::FILE* file, bool terminal) : file_(file), terminal_(terminal) {}
    // Standard output, with `terminal` taken from isatty.
    static Console standard_output();

    std::FILE* file() const { return file_; }
    bool terminal() const { return terminal_; }

    void print(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // A byte from an image for a "%c" field. On a terminal a control byte
    // (below 0x20, and 0x7F) shows as "."; with `keep_nul` a NUL byte is
    // written as it is even then. Redirected output gets the byte unchanged.
    std::uint8_t image_char(std::uint8_t byte, bool keep_nul) const {
        if (!terminal_) return byte;
        if (byte == 0 && keep_nul) return byte;
        return (byte < 0x20 || byte == 0x7F) ? std::uint8_t{'.'} : byte;
    }

private:
    std::FILE* file_;
    bool terminal_;
};

}  // namespace zozo::platform
