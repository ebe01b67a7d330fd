#include "cli/run.hpp"

#include <cstdio>
#include <new>

#include "cli/functions.hpp"
#include "cli/help.hpp"
#include "core/failure.hpp"
#include "platform/os.hpp"

namespace zozo::cli {

namespace {

void report_error(Run& run, const Failure& failure) {
    const platform::Console& console = run.console;
    if (failure.has_file()) console.print("\n%s", failure.file_name().c_str());
    if (!failure.detail().empty()) console.print("\n%s", failure.detail().c_str());
    console.print("\nERROR: %s\a\n", failure.message().c_str());
    run.files.close_work_files();
}

void run_function(Run& run) {
    switch (run.cl.mode) {
    case RunMode::Dark:
        run_dark(run);
        break;
    case RunMode::Logo:
        run_logo(run);
        break;
    case RunMode::Vga:
        run_vga(run);
        break;
    case RunMode::UserAdd:
        run_user_add(run);
        break;
    case RunMode::UserList:
        run_user_list(run);
        break;
    case RunMode::Info:
        run_info(run);
        break;
    case RunMode::GetLogo:
        run_get_logo(run);
        break;
    case RunMode::GetVga:
        run_get_vga(run);
        break;
    case RunMode::Unset:
        break;
    }
}

}  // namespace

int run_main(const std::vector<std::string>& args, const platform::Console& console,
             const std::function<void()>& wait_key) {
    Run run(console, wait_key);
    int code = 0;
    try {
        try {
            run.cl = parse_command_line(args);
            if (run.cl.has(Version)) {
                print_version(console);
                std::fflush(console.file());
                return static_cast<int>(ExitCode::Ok);
            }
            print_banner(run.cl, console);
            if (show_help(run.cl, console, run.wait_key, platform::os::stdin_is_terminal())) {
                std::fflush(console.file());
                return static_cast<int>(ExitCode::Ok);
            }
            if (run.cl.has(SyntaxError)) {
                throw Failure("Syntax error / Use -h for info", ExitCode::Usage, run.cl.syntax_detail);
            }

            platform::os::install_signal_cleanup();
            run.files.set_names(run.cl);
            run.files.check_distinct();
            run.files.open_work_files();
            run_function(run);
            run.files.commit();
            if (!run.cl.has(Silent) || run.cl.has(Verbose)) console.print("\nDone!\n");
        } catch (const std::bad_alloc&) {
            throw Failure("Memory allocation error", ExitCode::Memory);
        }
    } catch (const Failure& failure) {
        report_error(run, failure);
        code = static_cast<int>(failure.code());
    } catch (const lh5::CompressorError& error) {
        std::fflush(console.file());
        std::fprintf(stderr, "\n%s\n", error.message().c_str());
        run.files.close_work_files();
        code = 1;
    }
    std::fflush(console.file());
    return code;
}

}  // namespace zozo::cli
