#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "platform/console.hpp"
#include "platform/os.hpp"

namespace {

// Memory that was short before main already: then the C++ runtime could not
// set up the reserve from which it throws std::bad_alloc when memory runs out,
// and a later failure would end the process without any clean-up. Such a run
// ends here, before it touches a file.
bool memory_at_start() {
    void* probe = std::malloc(256 * 1024);
    std::free(probe);
    return probe != nullptr;
}

// --json among the arguments before "--", looked for without allocating.
bool json_in(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--json") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    namespace os = zozo::platform::os;
    os::prepare_standard_streams();
    const zozo::platform::Console console = zozo::platform::Console::standard_output();
    if (!memory_at_start()) return zozo::cli::report_out_of_memory(console, json_in(argc, argv));
    std::vector<std::string> args;
    try {
        args = os::arguments(argc, argv);
    } catch (const std::bad_alloc&) {
        return zozo::cli::report_out_of_memory(console, json_in(argc, argv));
    }
    return zozo::cli::run_main(args, console, os::wait_key);
}
