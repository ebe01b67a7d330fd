/*
 * Holds the sinks that swallow the tested code's output and the abort that ends a failed check;
 * null_text passes its writes on to null_console, which itself ends in fail if /dev/null cannot be
 * opened.
 */
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

namespace zozo::fuzz {

const platform::Console& null_console() {
    // Built on the first call, so repeated inputs share one open file.
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static const platform::Console console(sink, false);
    if (!sink) fail("cannot open /dev/null");
    return console;
}

ops::TextOut& null_text() {
    class Null : public ops::TextOut {
    public:
        void write(std::string_view text) override { null_console().write(text); }
        void put_text(std::string_view text) override { null_console().put_text(text); }
        std::uint8_t image_char(std::uint8_t byte) const override { return byte; }
    };
    static Null out;
    return out;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace zozo::fuzz
