#include "platform/console.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/os.hpp"

namespace zozo::platform {

namespace {

ConsoleLines* standard_lines = nullptr;

}  // namespace

void ConsoleLines::write_out(std::size_t count) {
    if (count == 0) return;
    write_(std::string_view(pending_, count));
    std::memmove(pending_, pending_ + count, size_ - count);
    size_ -= count;
}

void ConsoleLines::append(std::string_view text) {
    while (!text.empty()) {
        const std::size_t take = std::min(text.size(), capacity - size_);
        std::memcpy(pending_ + size_, text.data(), take);
        text.remove_prefix(take);
        size_ += take;
        // Every whole line goes out, each in one piece.
        std::size_t start = 0;
        for (;;) {
            const void* newline = std::memchr(pending_ + start, '\n', size_ - start);
            if (newline == nullptr) break;
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(newline) - pending_) + 1;
            write_(std::string_view(pending_ + start, end - start));
            start = end;
        }
        std::memmove(pending_, pending_ + start, size_ - start);
        size_ -= start;
        if (size_ == capacity) {
            // A line longer than the buffer: all of it but a character whose
            // bytes have not all come yet.
            std::size_t continuation = 0;
            while (continuation < 3 && (static_cast<unsigned char>(pending_[size_ - 1 - continuation]) & 0xC0) == 0x80)
                ++continuation;
            const auto lead = static_cast<unsigned char>(pending_[size_ - 1 - continuation]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            write_out(length > continuation + 1 ? size_ - 1 - continuation : size_);
        }
    }
}

void ConsoleLines::flush() { write_out(size_); }

Console Console::standard_output() { return Console(stdout, os::stdout_is_terminal(), standard_lines); }

void Console::use_standard_lines(ConsoleLines* lines) { standard_lines = lines; }

void Console::print(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    if (lines_ == nullptr) {
        std::vfprintf(file_, format, args);
        va_end(args);
        return;
    }
    char text[512];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
        lines_->append(std::string_view(text, static_cast<std::size_t>(length)));
    } else if (length > 0) {
        std::vector<char> longer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(longer.data(), longer.size(), format, again);
        lines_->append(std::string_view(longer.data(), static_cast<std::size_t>(length)));
    }
    va_end(again);
}

void Console::flush() const {
    if (lines_ != nullptr) lines_->flush();
    std::fflush(file_);
}

void Console::emit(std::string_view bytes) const {
    if (lines_ != nullptr) lines_->append(bytes);
    else std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

bool is_format_character(char32_t c) {
    // Category Cf (Unicode 15), with U+2028 and U+2029 (Zl, Zp) in the range
    // of the bidirectional embeddings.
    static constexpr struct {
        char32_t first, last;
    } ranges[] = {
        {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
        {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& r : ranges) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}

void Console::write(std::string_view text) const { emit(text); }

namespace {

// The length of the valid UTF-8 sequence of a printable character that
// starts `text` (at least 2 bytes), or 0 when it is none: not valid UTF-8, a
// C1 control or a format character.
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

// The code point of a valid sequence of `length` bytes.
char32_t decode(std::string_view text, std::size_t length) {
    static constexpr unsigned char lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(text[0]) & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

}  // namespace

void Console::put_text(std::string_view text) const {
    if (!terminal_) {
        emit(text);
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        // A run of printable ASCII goes out as it is.
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x20 &&
               static_cast<unsigned char>(text[j]) < 0x7F)
            ++j;
        if (j > i) {
            emit(text.substr(i, j - i));
            i = j;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c >= 0x80 ? printable_sequence(text.substr(i)) : 0;
        if (n != 0 && is_format_character(decode(text.substr(i), n))) {
            // A format character is one character, shown as one "?".
            emit("?");
            i += n;
            continue;
        }
        if (n == 0) {
            emit("?");
            // A C1 control in UTF-8 is one character.
            i += (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) < 0xA0)
                     ? 2
                     : 1;
            continue;
        }
        emit(text.substr(i, n));
        i += n;
    }
}

}  // namespace zozo::platform
