#include "platform/console.hpp"

#include "platform/os.hpp"

namespace zozo::platform {

Console Console::standard_output() { return Console(stdout, os::stdout_is_terminal()); }

void Console::print(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    std::vfprintf(file_, format, args);
    va_end(args);
}

}  // namespace zozo::platform
