#pragma once

#include <functional>

#include "logo/pgx.hpp"
#include "logo/screen.hpp"
#include "platform/console.hpp"
#include "platform/terminal.hpp"

namespace zozo::cli {

// Shows the picture on the emulated screen through `presenter` until
// `wait_key` returns, then restores the screen (see logo::preview_logo).
void preview_logo(const logo::PgxImage& picture, logo::Screen& screen, platform::TerminalPresenter& presenter,
                  const std::function<void()>& wait_key);

// Shows the picture in the terminal on standard output, where it will appear
// on the 640 x 480 boot screen, until a key is pressed, then restores the
// screen. When standard output is not a terminal, or is a console that can
// show neither escape sequences nor its own colours, prints a one-line notice
// on `console` and returns without drawing, writing escape sequences or
// waiting.
void preview_logo(const logo::PgxImage& picture, const platform::Console& console,
                  const std::function<void()>& wait_key);

}  // namespace zozo::cli
