#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/vga.hpp"

namespace zozo::platform {

struct TerminalSize {
    unsigned columns = 80;
    unsigned rows = 24;
};

// The size of the terminal on `fd`; 80 x 24 when it cannot be told.
TerminalSize terminal_size(int fd);

// The 8-bit value a 6-bit DAC component is shown as: the six bits moved up
// and their top two repeated below them, so 0 -> 0, 21 -> 85, 42 -> 170 and
// 63 -> 255 (within 2 of v * 255 / 63 everywhere).
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>(((v & 0x3F) << 2) | ((v & 0x3F) >> 4));
}

// Shows the emulated VGA frame in a terminal. Putting the screen aside enters
// the alternate screen and hides the cursor; showing draws the whole
// 640 x 480 frame over the whole terminal in 24-bit colour, each cell an
// upper half block whose foreground is the upper and whose background the
// lower of two pixel rows, so that the frame keeps its 4:3 shape; cells
// outside it are black. Every colour, black included, is sent as an explicit
// 24-bit colour. Restoring resets the attributes, leaves the alternate screen
// (the earlier screen comes back) and shows the cursor. The destructor
// restores the screen if that has not happened yet.
class TerminalPresenter {
public:
    using Writer = std::function<void(std::string_view)>;

    // Output goes to `write`, for a terminal of `size` cells.
    TerminalPresenter(Writer write, TerminalSize size);

    // The terminal on file descriptor `fd`: its size is asked for, output is
    // written straight to it (after a failed write nothing more is sent), and
    // while the screen is put aside SIGINT, SIGTERM and SIGHUP first restore
    // the screen and the settings of standard input, then take their default
    // effect. Signals that were ignored stay ignored. Only one such presenter
    // should have the screen put aside at a time.
    explicit TerminalPresenter(int fd);

    ~TerminalPresenter();
    TerminalPresenter(const TerminalPresenter&) = delete;
    TerminalPresenter& operator=(const TerminalPresenter&) = delete;

    void save_screen();
    void show(const Vga& vga);
    void restore_screen();

    TerminalSize size() const { return size_; }

private:
    void install_signal_handlers();
    void remove_signal_handlers();

    Writer write_;
    TerminalSize size_;
    int signal_fd_ = -1;  // the terminal whose screen the signal handlers restore, or -1
    bool aside_ = false;
    bool handlers_installed_ = false;
};

}  // namespace zozo::platform
