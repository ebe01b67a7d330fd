/*
 * Gives the fuzz targets one shared console on /dev/null, opened on first use and kept, and the
 * failure exit that flushes its message before aborting.
 */
#include "fuzz/fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>

namespace zozo::fuzz {

const platform::Console& null_console() {
    static std::FILE* sink = std::fopen("/dev/null", "w");
    static const platform::Console console(sink, false);
    if (!sink) fail("cannot open /dev/null");
    return console;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace zozo::fuzz
