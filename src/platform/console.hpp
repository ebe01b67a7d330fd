#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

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
    // The tool's own text as it is.
    void write(std::string_view text) const;

    // A byte from an image for a "%c" field. On a terminal every byte
    // outside printable ASCII (the C0 controls, NUL among them, DEL, and 0x80
    // to 0xFF, where the 8-bit CSI 0x9B and the lead bytes of UTF-8 lie) shows
    // as "."; redirected output gets the byte unchanged.
    std::uint8_t image_char(std::uint8_t byte) const {
        if (!terminal_) return byte;
        return (byte < 0x20 || byte >= 0x7F) ? std::uint8_t{'.'} : byte;
    }

    // Writes text that may hold a file name. On a terminal every control
    // character (C0, DEL, and C1 in its UTF-8 form) and every byte that is not
    // part of valid UTF-8 shows as "?"; printable UTF-8 is kept. Redirected
    // output gets the bytes unchanged. Nothing is allocated.
    void put_text(std::string_view text) const;

private:
    std::FILE* file_;
    bool terminal_;
};

}  // namespace zozo::platform
