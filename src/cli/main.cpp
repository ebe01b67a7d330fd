#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "core/exit_code.hpp"
#include "platform/console.hpp"
#include "platform/os.hpp"

int main(int argc, char** argv) {
    const zozo::platform::Console console = zozo::platform::Console::standard_output();
    std::vector<std::string> args;
    try {
        args.assign(argv + 1, argv + argc);
    } catch (const std::bad_alloc&) {
        console.print("\nERROR: Memory allocation error\a\n");
        std::fflush(console.file());
        return static_cast<int>(zozo::ExitCode::Memory);
    }
    return zozo::cli::run_main(args, console, zozo::platform::os::wait_key);
}
