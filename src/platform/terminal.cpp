#include "platform/terminal.hpp"

#include <memory>
#include <vector>

namespace zozo::platform {

namespace {

constexpr std::string_view enter_sequence = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view leave_sequence = "\x1b[0m\x1b[?1049l\x1b[?25h";
// On a signal the output may have been cut inside an escape sequence; CAN
// cancels it before the screen is restored.
constexpr std::string_view signal_leave_sequence = "\x18\x1b[0m\x1b[?1049l\x1b[?25h";
constexpr std::string_view upper_half_block = "\xE2\x96\x80";  // U+2580

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

void append_colour(std::string& out, bool foreground, Rgb c) {
    out += foreground ? "\x1b[38;2;" : "\x1b[48;2;";
    out += std::to_string(c.r);
    out += ';';
    out += std::to_string(c.g);
    out += ';';
    out += std::to_string(c.b);
    out += 'm';
}

}  // namespace

TerminalPresenter::TerminalPresenter(Writer write, TerminalSize size) : write_(std::move(write)), size_(size) {}

TerminalPresenter::TerminalPresenter(CellPainter paint, TerminalSize size, const os::ColourTable& colours)
    : kind_(os::ScreenKind::console_colours), paint_(std::move(paint)), colours_(colours), size_(size) {}

TerminalPresenter::TerminalPresenter(os::NativeFile terminal)
    : kind_(os::screen_kind(terminal)), size_(os::terminal_size(terminal)), restores_on_signal_(true),
      terminal_(terminal) {
    auto failed = std::make_shared<bool>(false);
    write_ = [terminal, failed](std::string_view bytes) {
        if (!*failed) *failed = !os::write_all(terminal, bytes.data(), bytes.size());
    };
    paint_ = [](const std::uint8_t* attributes, unsigned columns, unsigned rows) {
        os::paint_colour_screen(attributes, columns, rows);
    };
}

TerminalPresenter::~TerminalPresenter() { restore_screen(); }

void TerminalPresenter::save_screen() {
    if (aside_ || kind_ == os::ScreenKind::none) return;
    if (kind_ == os::ScreenKind::console_colours) {
        // A screen buffer of its own; the console event handler puts the
        // earlier one back, and no escape sequence is ever written.
        if (restores_on_signal_) {
            if (!os::open_colour_screen(terminal_, size_, colours_)) {
                kind_ = os::ScreenKind::none;
                return;
            }
            os::set_screen_restore(terminal_, "");
        }
        aside_ = true;
        return;
    }
    if (restores_on_signal_) {
        os::set_screen_restore(terminal_, signal_leave_sequence.data());
        remember_drawing({});
    }
    aside_ = true;
    write_(enter_sequence);
}

void TerminalPresenter::restore_screen() {
    if (!aside_) return;
    aside_ = false;
    if (kind_ == os::ScreenKind::console_colours) {
        if (restores_on_signal_) {
            os::close_colour_screen();
            os::clear_screen_restore();
        }
        return;
    }
    write_(leave_sequence);
    if (restores_on_signal_) {
        os::clear_screen_restore();
        drawing_.clear();
    }
}

void TerminalPresenter::remember_drawing(std::string_view frame) {
    // Not drawn again while its bytes change.
    os::set_screen_redraw(nullptr, 0);
    drawing_.assign(enter_sequence);
    drawing_.append(frame);
    os::set_screen_redraw(drawing_.data(), drawing_.size());
}

// The frame is fitted into the terminal with square pixels, a cell being one
// pixel wide and two tall: as wide as the terminal when that leaves room for
// the height, else as tall as the terminal, and centred.
TerminalPresenter::Placement TerminalPresenter::placement() const {
    const unsigned columns = size_.columns;
    const unsigned rows = size_.rows;
    unsigned image_width;   // in cells
    unsigned image_height;  // in half cells (pixel rows)
    if (columns * 3 >= rows * 2 * 4) {
        image_height = rows * 2;
        image_width = image_height * 4 / 3;
    } else {
        image_width = columns;
        image_height = image_width * 3 / 4;
    }
    const unsigned image_rows = (image_height + 1) / 2;
    return {(columns - image_width) / 2, (rows - image_rows) / 2, image_width, image_height, image_rows};
}

// Each cell half shows the frame pixel nearest to its centre.
template <class Cell>
void TerminalPresenter::for_each_cell(const FrameView& frame, Cell cell) const {
    const unsigned columns = size_.columns;
    const unsigned rows = size_.rows;
    const Placement at = placement();

    // The colour of half row `half` (0 = upper) of cell (x, y).
    auto sample = [&](unsigned x, unsigned y, unsigned half) -> Rgb {
        if (x < at.left || x >= at.left + at.width || y < at.top) return {};
        const unsigned pixel_row = (y - at.top) * 2 + half;
        if (pixel_row >= at.height) return {};
        const unsigned fx = ((x - at.left) * 2 + 1) * frame.width / (at.width * 2);
        const unsigned fy = (pixel_row * 2 + 1) * frame.height / (at.height * 2);
        const std::uint8_t* p = frame.rgb + (std::size_t{fy} * frame.width + fx) * 3;
        return {p[0], p[1], p[2]};
    };
    for (unsigned y = 0; y < rows; ++y) {
        for (unsigned x = 0; x < columns; ++x) cell(x, y, sample(x, y, 0), sample(x, y, 1));
    }
}

namespace {

// The number of the colour of `table` nearest to `c`.
std::uint8_t nearest(const os::ColourTable& table, Rgb c) {
    std::uint8_t best = 0;
    int best_distance = -1;
    for (unsigned i = 0; i < table.size(); ++i) {
        const int dr = table[i][0] - c.r, dg = table[i][1] - c.g, db = table[i][2] - c.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = static_cast<std::uint8_t>(i);
        }
    }
    return best;
}

}  // namespace

void TerminalPresenter::paint(const FrameView& frame) {
    std::vector<std::uint8_t> attributes(std::size_t{size_.columns} * size_.rows);
    for_each_cell(frame, [&](unsigned x, unsigned y, Rgb upper, Rgb lower) {
        attributes[std::size_t{y} * size_.columns + x] =
            static_cast<std::uint8_t>(nearest(colours_, upper) | nearest(colours_, lower) << 4);
    });
    paint_(attributes.data(), size_.columns, size_.rows);
}

void TerminalPresenter::show(const FrameView& frame, std::string_view caption) {
    if (kind_ == os::ScreenKind::none) return;
    if (kind_ == os::ScreenKind::console_colours) {
        paint(frame);
        return;
    }
    // The caption only where the frame leaves the bottom row black.
    const Placement at = placement();
    const bool captioned = !caption.empty() && at.top + at.rows < size_.rows;
    std::string out;
    out.reserve(static_cast<std::size_t>(size_.columns) * size_.rows * 8 + 64);
    bool have_colours = false;
    Rgb fg, bg;
    for_each_cell(frame, [&](unsigned x, unsigned y, Rgb upper, Rgb lower) {
        if (x == 0) {
            out += "\x1b[";
            out += std::to_string(y + 1);
            out += ";1H";
        }
        if (!have_colours || upper != fg) append_colour(out, true, upper);
        if (!have_colours || lower != bg) append_colour(out, false, lower);
        have_colours = true;
        fg = upper;
        bg = lower;
        out += upper_half_block;
    });
    if (captioned) {
        // Cut to the width (the caption is ASCII), centred, the rest of the row black.
        const std::string_view text = caption.substr(0, size_.columns);
        const std::size_t left = (size_.columns - text.size()) / 2;
        out += "\x1b[";
        out += std::to_string(size_.rows);
        out += ";1H";
        append_colour(out, true, {0xA8, 0xA8, 0xA8});
        append_colour(out, false, {});
        out.append(left, ' ');
        out += text;
        out.append(size_.columns - left - text.size(), ' ');
    }
    if (restores_on_signal_ && aside_) remember_drawing(out);
    write_(out);
}

}  // namespace zozo::platform
