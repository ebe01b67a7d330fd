#pragma once

#include "logo/pgx.hpp"
#include "logo/screen.hpp"

namespace zozo::logo {

// What the preview shows its frame on and takes the key from.
class PreviewDisplay {
public:
    virtual ~PreviewDisplay() = default;
    // Puts the user's screen aside before the frame is shown.
    virtual void put_aside() = 0;
    virtual void show(const Frame& frame) = 0;
    // Returns once a key has been pressed.
    virtual void wait_key() = 0;
    // Brings the user's screen back.
    virtual void bring_back() = 0;
};

// Loads the custom palette when the picture has one (register by register,
// as the entries name them), then copies the planes row by row to the
// graphics window from offset top * 80 + left / 8 on. The screen must be in
// mode 12h. Rows past the frame are dropped.
void draw_logo(const PgxImage& picture, Screen& screen);

// Shows the picture where it will appear on the 640 x 480 boot screen until a
// key is pressed: saves the text screen (the display puts the user's screen
// aside), saves the video state and mode, sets mode 12h and draws the
// picture, has the display show the frame, waits for the key, then sets the
// saved mode, restores the video state and the text screen, and has the
// display bring the earlier screen back.
void preview_logo(const PgxImage& picture, Screen& screen, PreviewDisplay& display);

// The boot screen with the picture on it, as the preview shows it.
Frame render_boot_screen(const PgxImage& picture);

}  // namespace zozo::logo
