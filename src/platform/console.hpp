#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

namespace zozo::platform {

// Text for a console that takes whole lines rather than a stream of bytes (a
// Windows console, written through its wide call). Bytes are gathered and
// handed to the writer a line at a time, a line being everything up to and
// including a "\n"; an unfinished line goes out on flush(). A line longer than
// the buffer goes out in parts, each cut at the start of a character. Nothing
// is allocated once it exists.
class ConsoleLines {
public:
    using Writer = std::function<void(std::string_view utf8)>;
    static constexpr std::size_t capacity = 4096;

    explicit ConsoleLines(Writer write) : write_(std::move(write)) {}
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    void append(std::string_view text);
    void flush();

private:
    void write_out(std::size_t count);

    Writer write_;
    char pending_[capacity];
    std::size_t size_ = 0;
};

// Where listings and messages go. `terminal` tells whether the stream is a
// terminal, in which case bytes taken from an image are shown safely. With
// `lines` the text goes there instead of to `file`.
class Console {
public:
    Console(std::FILE* file, bool terminal, ConsoleLines* lines = nullptr)
        : file_(file), terminal_(terminal), lines_(lines) {}
    // Standard output, with `terminal` taken from isatty, through the lines
    // given to use_standard_lines() when there are any.
    static Console standard_output();
    // Standard output is a console that takes whole lines: `lines` (which
    // must outlive every Console) gets its text.
    static void use_standard_lines(ConsoleLines* lines);

    std::FILE* file() const { return file_; }
    bool terminal() const { return terminal_; }

    void print(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // The tool's own text as it is.
    void write(std::string_view text) const;
    // Sends out everything written so far, an unfinished line too.
    void flush() const;

    // A byte from an image for a "%c" field. On a terminal every byte
    // outside printable ASCII (the C0 controls, NUL among them, DEL, and 0x80
    // to 0xFF, where the 8-bit CSI 0x9B and the lead bytes of UTF-8 lie) shows
    // as "."; redirected output gets the byte unchanged.
    std::uint8_t image_char(std::uint8_t byte) const {
        if (!terminal_) return byte;
        return (byte < 0x20 || byte >= 0x7F) ? std::uint8_t{'.'} : byte;
    }

    // Writes text that may hold a file name. On a terminal every control
    // character (C0, DEL, and C1 in its UTF-8 form), every format character
    // (the bidirectional controls such as U+202E and U+2066 to U+2069, the
    // marks U+200E and U+200F, zero-width characters and the other characters
    // of Unicode's category Cf), the line and paragraph separators U+2028 and
    // U+2029, and every byte that is not part of valid UTF-8 shows as "?";
    // other printable UTF-8 is kept. Redirected output gets the bytes
    // unchanged. Nothing is allocated.
    void put_text(std::string_view text) const;

private:
    void emit(std::string_view bytes) const;

    std::FILE* file_;
    bool terminal_;
    ConsoleLines* lines_;
};

// True for a code point that changes how the text around it is shown rather
// than showing itself: Unicode's format characters (category Cf, as of
// Unicode 15) and the line and paragraph separators.
bool is_format_character(char32_t code_point);

}  // namespace zozo::platform
