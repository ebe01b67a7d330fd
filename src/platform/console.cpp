#include "platform/console.hpp"

#include "platform/os.hpp"

namespace zozo::platform {

Console Console::standard_output() { return Console(stdout, os::stdout_is_terminal()); }

void Console::print(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
}

void Console::write(std::string_view text) const { std::fwrite(text.data(), 1, text.size(), file_); }

namespace {

// The length of the valid UTF-8 sequence of a printable character that
// starts `text` (at least 2 bytes), or 0 when it is none.
std::size_t printable_sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    // U+0080 to U+009F are the C1 controls.
    if (lead == 0xC2 && byte(1) < 0xA0) return 0;
    return length;
}

}  // namespace

void Console::put_text(std::string_view text) const {
    if (!terminal_) {
        std::fwrite(text.data(), 1, text.size(), file_);
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            std::fputc(c, file_);
            ++i;
            continue;
        }
        const std::size_t n = c >= 0x80 ? printable_sequence(text.substr(i)) : 0;
        if (n == 0) {
            std::fputc('?', file_);
            // A C1 control in UTF-8 is one character.
            i += (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) < 0xA0)
                     ? 2
                     : 1;
            continue;
        }
        std::fwrite(text.data() + i, 1, n, file_);
        i += n;
    }
}

}  // namespace zozo::platform
