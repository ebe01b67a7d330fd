#include "cli/preview.hpp"

#include <cstdio>

#include "logo/preview.hpp"
#include "platform/os.hpp"

namespace zozo::cli {

namespace {

// The terminal as the preview's display.
class TerminalDisplay : public logo::PreviewDisplay {
public:
    TerminalDisplay(platform::TerminalPresenter& presenter, const std::function<void()>& wait_key)
        : presenter_(presenter), wait_key_(wait_key) {}
    void put_aside() override { presenter_.save_screen(); }
    // The frame, and under it, where the terminal has a row for it, what ends the preview.
    void show(const logo::Frame& frame) override {
        presenter_.show({frame.rgb.data(), logo::Frame::width, logo::Frame::height}, "Press any key to go on");
    }
    // Nothing to look at, nothing to wait for.
    void wait_key() override {
        if (presenter_.can_show()) wait_key_();
    }
    void bring_back() override { presenter_.restore_screen(); }

private:
    // Held by reference, so the presenter and the callback must outlive the display; preview_logo
    // keeps it as a local that ends before either argument does.
    platform::TerminalPresenter& presenter_;
    const std::function<void()>& wait_key_;
};

}  // namespace

void preview_logo(const logo::PgxImage& picture, logo::Screen& screen, platform::TerminalPresenter& presenter,
                  const std::function<void()>& wait_key) {
    TerminalDisplay display(presenter, wait_key);
    logo::preview_logo(picture, screen, display);
}

void preview_logo(const logo::PgxImage& picture, const platform::Console& console,
                  const std::function<void()>& wait_key) {
    if (!console.terminal()) {
        console.print("\nLogo preview skipped: standard output is not a terminal.\n");
        return;
    }
    // Earlier messages go out before the screen is put aside; the presenter
    // writes to the terminal directly.
    console.flush();
    platform::TerminalPresenter presenter(platform::os::standard_output());
    if (!presenter.can_show()) {
        console.print("\nLogo preview skipped: this console cannot show it.\n");
        return;
    }
    logo::Screen screen;
    preview_logo(picture, screen, presenter, wait_key);
}

}  // namespace zozo::cli
