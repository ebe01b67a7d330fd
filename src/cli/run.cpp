#include "cli/run.hpp"

#include <cstdio>
#include <new>
#include <optional>

#include "cli/functions.hpp"
#include "cli/help.hpp"
#include "cli/console_text.hpp"
#include "cli/failure.hpp"
#include "ops/failures.hpp"
#include "ops/text.hpp"
#include "platform/os.hpp"

namespace zozo::cli {

namespace {

// Reports the failure being handled after the run's files are cleaned up;
// returns the exit code. The compressor's own fatal error goes to standard
// error as it is.
int report_failure(Run& run) {
    run.files.close_work_files();
    const ops::Report failure = ops::report(std::current_exception());
    run.console.flush();  // what was printed comes before the message on standard error
    if (failure.bare) {
        std::fprintf(stderr, "\n%s\n", failure.message.c_str());
    } else {
        // File names and the texts that may hold them are shown safely on a terminal.
        ConsoleText out(run.console);
        ops::print_failure(out, failure, true);
        std::fflush(run.console.file());
    }
    return static_cast<int>(failure.code);
}

// The run once its state exists; every failure is reported here, after the
// run's files are cleaned up.
int run_with(Run& run, const std::vector<std::string>& args) {
    const platform::Console& console = run.console;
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
            throw ops::Error(ops::OptionRejected{run.cl.syntax_detail});
        }

        platform::os::install_signal_cleanup();
        run.files.set_names(run.cl);
        run.files.check_distinct();
        // The wait is said at once, so that a run that seems to hang says why.
        run.files.open_work_files([&run](const std::string& name, std::optional<std::uint64_t> holder) {
            if (run.cl.has(Silent) && !run.cl.has(Verbose)) return;
            run.console.print("\nWaiting for another run's work file ");
            run.console.put_text(name);
            if (holder) run.console.print(" (process %llu)", static_cast<unsigned long long>(*holder));
            run.console.print("\n");
            run.console.flush();
        });
        run_function(run);
        run.files.commit();
        if (!run.cl.has(Silent)) {
            ConsoleText out(console);
            for (const ops::Warning& warning : run.warnings) ops::print_warning(out, warning);
        }
        if (!run.cl.has(Silent) || run.cl.has(Verbose)) console.print("\nDone!\n");
        std::fflush(console.file());
        return static_cast<int>(ExitCode::Ok);
    } catch (const std::bad_alloc&) {
        run.files.close_work_files();
        return report_out_of_memory(console);
    } catch (const lh5::CompressorOutOfMemory&) {
        // The compressor's storage is memory like any other.
        run.files.close_work_files();
        return report_out_of_memory(console);
    } catch (const Error&) {
        return report_failure(run);
    } catch (const lh5::CompressorError&) {
        return report_failure(run);
    }
}

}  // namespace

int report_out_of_memory(const platform::Console& console) {
    console.print("\nERROR: Memory allocation error\a\n");
    std::fflush(console.file());
    return static_cast<int>(ExitCode::Memory);
}

int run_main(const std::vector<std::string>& args, const platform::Console& console,
             const std::function<void()>& wait_key) {
    try {
        Run run(console, wait_key);
        return run_with(run, args);
    } catch (const std::bad_alloc&) {
        // Only the run's state itself could not be had: no file exists yet.
        return report_out_of_memory(console);
    }
}

}  // namespace zozo::cli
