#include "platform/console.hpp"

#include <unistd.h>

namespace zozo::platform {

Console Console::standard_output() { return Console(stdout, ::isatty(STDOUT_FILENO) == 1); }

void Console::print(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
}

}  // namespace zozo::platform
