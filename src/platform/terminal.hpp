#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os.hpp"

namespace zozo::platform {

using os::TerminalSize;

// A picture to show: red, green, blue per pixel, rows from the top.
struct FrameView {
    const std::uint8_t* rgb = nullptr;
    unsigned width = 0;
    unsigned height = 0;
};

// Shows a frame (the boot screen of the preview) in a terminal. Putting the
// screen aside enters the alternate screen and hides the cursor; showing
// draws the whole frame over the whole terminal in 24-bit colour, each cell
// an upper half block whose foreground is the upper and whose background the
// lower of two pixel rows, so that the frame keeps its 4:3 shape; cells
// outside it are black. Every colour, black included, is sent as an explicit
// 24-bit colour. Restoring resets the attributes, leaves the alternate screen
// (the earlier screen comes back) and shows the cursor. The destructor
// restores the screen if that has not happened yet.
//
// A caption (one line of plain text) given to show() takes the bottom row,
// centred in grey on black, where the frame as fitted into the whole terminal
// leaves that row free; the frame is never made smaller for it.
//
// A console that does not read escape sequences (Windows before 10) gets the
// same cells in its own 16 colours, each half the console colour nearest to
// the pixel's, on a screen buffer of the preview's own; one that can show
// neither shows nothing (can_show() is false).
class TerminalPresenter {
public:
    using Writer = std::function<void(std::string_view)>;
    // Gets the attributes of all cells (see os::paint_colour_screen).
    using CellPainter = std::function<void(const std::uint8_t* attributes, unsigned columns, unsigned rows)>;

    // Output goes to `write`, for a terminal of `size` cells.
    TerminalPresenter(Writer write, TerminalSize size);
    // Output in the colours of `colours` goes to `paint`, for a console of
    // `size` cells.
    TerminalPresenter(CellPainter paint, TerminalSize size, const os::ColourTable& colours);

    // The terminal on `terminal`: its size is asked for, output is written
    // straight to it (after a failed write nothing more is sent), and while
    // the screen is put aside a terminating signal first restores the screen
    // and the settings of standard input, then takes its effect as before
    // (see os::set_screen_restore), and a stop (Ctrl-Z) restores it until the
    // process is continued, when it is put aside and drawn again (see
    // os::set_screen_redraw). Only one such presenter should have the screen
    // put aside at a time.
    explicit TerminalPresenter(os::NativeFile terminal);

    ~TerminalPresenter();
    TerminalPresenter(const TerminalPresenter&) = delete;
    TerminalPresenter& operator=(const TerminalPresenter&) = delete;

    void save_screen();
    void show(const FrameView& frame, std::string_view caption = {});
    void restore_screen();

    TerminalSize size() const { return size_; }
    bool can_show() const { return kind_ != os::ScreenKind::none; }

private:
    // Where the frame lies in the terminal, in cells (`height` in half cells).
    struct Placement {
        unsigned left, top, width, height, rows;
    };
    Placement placement() const;
    // The colours of the upper and lower half of every cell, row by row.
    template <class Cell>
    void for_each_cell(const FrameView& frame, Cell cell) const;
    void paint(const FrameView& frame);

    // What puts the screen aside and draws `frame`, for a redraw after a stop.
    void remember_drawing(std::string_view frame);

    std::string drawing_;
    os::ScreenKind kind_ = os::ScreenKind::escape_sequences;
    CellPainter paint_;
    os::ColourTable colours_{};
    Writer write_;
    TerminalSize size_;
    bool restores_on_signal_ = false;
    os::NativeFile terminal_ = os::no_file;
    bool aside_ = false;
};

}  // namespace zozo::platform
