#include <string>
#include <vector>

#include "cli/run.hpp"
#include "platform/console.hpp"
#include "platform/os.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return zozo::cli::run_main(args, zozo::platform::Console::standard_output(), zozo::platform::os::wait_key);
}
