#include <string>
#include <vector>

#include "cli/run.hpp"
#include "platform/console.hpp"
#include "platform/os.hpp"

int main(int argc, char** argv) {
    namespace os = zozo::platform::os;
    os::prepare_standard_streams();
    const std::vector<std::string> args = os::arguments(argc, argv);
    return zozo::cli::run_main(args, zozo::platform::Console::standard_output(), os::wait_key);
}
