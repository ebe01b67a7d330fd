/*
 * Interprets a byte stream as a terminal would and keeps the result for tests to inspect. feed()
 * takes the bytes in order and passes escape sequences to escape(), which moves the cursor,
 * switches screens or hands colours to sgr(); other characters go to put(), which stores them with
 * the current colours. Two cell buffers exist, and screen() picks the one in use, so writing and
 * reading both follow the alternate screen. Anything not understood stops feed() with a message,
 * so that a test fails instead of passing on misread output.
 */
#pragma once

// A small terminal that the presenter's output (or a tmux pane capture) is fed
// into, to read back what a real terminal would show: cells with their text
// and 24-bit colours, the alternate screen and the cursor's visibility.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zozo::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One character position. fg and bg mean something only while their flag is true; a reset clears
// the flags and leaves old colour values behind.
struct Cell {
    std::string text = " ";
    bool fg_set = false;  // false: the terminal's default colour
    bool bg_set = false;
    Rgb fg, bg;
};

class TerminalEmulator {
public:
    TerminalEmulator(unsigned columns, unsigned rows)
        : columns_(columns), rows_(rows), main_(blank()), alt_(blank()) {}

    // Feeds bytes; returns false (and notes why in error()) on a sequence it
    // does not know.
    bool feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1b) {
                const std::size_t end = escape(bytes, i);
                // 0 can stand for failure, because the index after a sequence is always greater
                // than 0.
                if (end == 0) return false;
                i = end;
            } else if (c == '\n') {
                // A line feed also returns to column 0. On the last row the cursor stays there, as
                // nothing scrolls.
                x_ = 0;
                if (y_ + 1 < rows_) ++y_;
                ++i;
            } else if (c == '\r') {
                x_ = 0;
                ++i;
            } else if (c == 0x18) {
                ++i;  // CAN: nothing to cancel outside a sequence
            } else if (c < 0x20) {
                error_ = "control byte " + std::to_string(c);
                return false;
            } else {
                // The first byte of a UTF-8 character gives its length: the half block U+2580
                // starts with 0xE2, so three bytes go into one cell.
                std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                put(std::string(bytes.substr(i, len)));
                i += len;
            }
        }
        return true;
    }

    // Reads the screen in use; x and y must be inside the terminal, as they are not checked.
    const Cell& cell(unsigned x, unsigned y) const { return screen()[y * columns_ + x]; }
    bool alternate() const { return alternate_; }
    bool cursor_visible() const { return cursor_visible_; }
    const std::string& error() const { return error_; }
    // Mode changes in the order they came: "alt on", "alt off", "cursor off", "cursor on".
    const std::vector<std::string>& events() const { return events_; }

    // The text of row y, trailing blanks removed.
    std::string row_text(unsigned y) const {
        std::string s;
        for (unsigned x = 0; x < columns_; ++x) s += cell(x, y).text;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

private:
    std::vector<Cell> blank() const { return std::vector<Cell>(std::size_t{columns_} * rows_); }
    std::vector<Cell>& screen() { return alternate_ ? alt_ : main_; }
    const std::vector<Cell>& screen() const { return alternate_ ? alt_ : main_; }

    void put(std::string text) {
        // After the last column x_ equals columns_ and the cursor waits; only the next character
        // moves it on. A full row therefore causes no wrap by itself, and an H sequence in between
        // cancels it.
        if (x_ >= columns_) {  // pending wrap
            x_ = 0;
            if (y_ + 1 < rows_) ++y_;
        }
        Cell& cell = screen()[y_ * columns_ + x_];
        cell.text = std::move(text);
        cell.fg_set = fg_set_;
        cell.bg_set = bg_set_;
        cell.fg = fg_;
        cell.bg = bg_;
        ++x_;
    }

    // Handles the escape sequence at `at`; returns the index after it, or 0.
    std::size_t escape(std::string_view s, std::size_t at) {
        if (at + 1 >= s.size() || s[at + 1] != '[') return fail(s, at);
        std::size_t i = at + 2;
        const bool is_private = i < s.size() && s[i] == '?';
        if (is_private) ++i;
        // Starts with one 0, so the list is never empty and a left-out number reads as 0: "[H"
        // gives {0} and "[;5H" gives {0, 5}.
        std::vector<int> params{0};
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
            if (s[i] == ';') {
                params.push_back(0);
            } else {
                params.back() = params.back() * 10 + (s[i] - '0');
            }
            ++i;
        }
        if (i >= s.size()) return fail(s, at);
        const char final = s[i];
        if (is_private && (final == 'h' || final == 'l') && params.size() == 1) {
            const bool on = final == 'h';
            if (params[0] == 1049) {
                // Entering blanks the alternate screen and homes the cursor; the main screen is
                // left alone for the return. Repeating a switch changes no cells or cursor, but is
                // still recorded in events_.
                if (on && !alternate_) {
                    saved_x_ = x_;
                    saved_y_ = y_;
                    alt_ = blank();
                    alternate_ = true;
                    x_ = y_ = 0;
                } else if (!on && alternate_) {
                    alternate_ = false;
                    x_ = saved_x_;
                    y_ = saved_y_;
                }
                events_.push_back(on ? "alt on" : "alt off");
            } else if (params[0] == 25) {
                cursor_visible_ = on;
                events_.push_back(on ? "cursor on" : "cursor off");
            } else {
                return fail(s, at);
            }
        } else if (!is_private && final == 'H') {
            // Positions count from 1, and 0 or a missing number means 1. "[3;6H" sets y_ to 2 and
            // x_ to 5; values beyond the edge are held at the last row or column.
            const int row = params.size() > 0 && params[0] > 0 ? params[0] : 1;
            const int col = params.size() > 1 && params[1] > 0 ? params[1] : 1;
            y_ = static_cast<unsigned>(row - 1) < rows_ ? static_cast<unsigned>(row - 1) : rows_ - 1;
            x_ = static_cast<unsigned>(col - 1) < columns_ ? static_cast<unsigned>(col - 1) : columns_ - 1;
        } else if (!is_private && final == 'm') {
            if (!sgr(params)) return fail(s, at);
        } else {
            return fail(s, at);
        }
        return i + 1;
    }

    // Applies colour parameters from left to right, so one sequence may hold several. They last
    // until changed, also across a screen switch.
    bool sgr(const std::vector<int>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (p[k] == 0) {
                fg_set_ = bg_set_ = false;
            } else if (p[k] == 39) {
                fg_set_ = false;
            } else if (p[k] == 49) {
                // Needs all of 38;2;r;g;b, or 48 for the background. The bound makes sure the
                // three components exist; a shorter list ends in the refusal below.
                bg_set_ = false;
            } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                const Rgb c{p[k + 2], p[k + 3], p[k + 4]};
                if (p[k] == 38) {
                    fg_ = c;
                    fg_set_ = true;
                } else {
                    bg_ = c;
                    bg_set_ = true;
                }
                // Together with the loop's own step this passes all five numbers.
                k += 4;
            } else {
                return false;
            }
        }
        return true;
    }

    std::size_t fail(std::string_view s, std::size_t at) {
        // Skips the escape byte itself, so the message stays printable up to where the sequence
        // goes wrong.
        error_ = "unknown sequence at " + std::to_string(at) + ": " + std::string(s.substr(at + 1, 12));
        return 0;
    }

    // Must stay declared before main_ and alt_, since blank() uses both sizes while those are
    // initialised.
    unsigned columns_, rows_;
    std::vector<Cell> main_, alt_;
    bool alternate_ = false;
    bool cursor_visible_ = true;
    unsigned x_ = 0, y_ = 0, saved_x_ = 0, saved_y_ = 0;
    bool fg_set_ = false, bg_set_ = false;
    Rgb fg_, bg_;
    std::vector<std::string> events_;
    std::string error_;
};

}  // namespace zozo::test
