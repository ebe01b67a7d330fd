#pragma once

// The console as the text output of the operations layer's texts.

#include <cstdint>
#include <string_view>

#include "ops/text.hpp"
#include "platform/console.hpp"

namespace zozo::cli {

class ConsoleText : public ops::TextOut {
public:
    explicit ConsoleText(platform::Console console) : console_(console) {}
    void write(std::string_view text) override { console_.write(text); }
    void put_text(std::string_view text) override { console_.put_text(text); }
    std::uint8_t image_char(std::uint8_t byte) const override { return console_.image_char(byte); }

private:
    platform::Console console_;
};

}  // namespace zozo::cli
