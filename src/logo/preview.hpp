#pragma once

#include <functional>

#include "logo/picture.hpp"
#include "platform/console.hpp"
#include "platform/terminal.hpp"
#include "platform/vga.hpp"

namespace zozo::logo {

// Shows the picture in the terminal on standard output, where it will appear
// on the 640 x 480 boot screen, until a key is pressed, then restores the
// screen. When standard output is not a terminal, prints a one-line notice on
// `console` and returns without drawing, writing escape sequences or waiting.
// Throws Failure("Memory allocation error", ExitCode::Memory) when the video
// state buffer cannot be obtained, before the screen has changed.
void preview_logo(const LogoPicture& picture, const platform::Console& console);

// The same on a given adapter, presenter and key wait: saves the text screen
// (the presenter puts the terminal's screen aside), saves the video state and
// mode, sets mode 12h, loads the custom palette register by register when
// there is one, copies the planes row by row to offset top * 80 + left / 8
// on, has the presenter show the frame, waits for the key, then sets the
// saved mode, restores the video state and the text screen, and has the
// presenter bring the earlier screen back.
void preview_logo(const LogoPicture& picture, platform::Vga& vga, platform::TerminalPresenter& presenter,
                  const std::function<void()>& wait_key);

}  // namespace zozo::logo
