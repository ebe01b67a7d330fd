#include "cli/run.hpp"

#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <variant>

#include "cli/functions.hpp"
#include "cli/help.hpp"
#include "cli/console_text.hpp"
#include "cli/failure.hpp"
#include "ops/failures.hpp"
#include "ops/json.hpp"
#include "ops/text.hpp"
#include "platform/os.hpp"
#include "zozo_version.hpp"

namespace zozo::cli {

namespace {

const ops::FunctionRow* function_of(const CommandLine& cl) { return cl.function ? &ops::row(*cl.function) : nullptr; }

// What the documents of this run say besides their result.
ops::JsonRun json_run(const Run& run) {
    ops::JsonRun facts;
    facts.function = function_of(run.cl);
    if (run.cl.rom_name) facts.rom_name = *run.cl.rom_name;
    facts.rom_size = run.files.rom_size;
    if (run.cl.output_name) facts.output_name = *run.cl.output_name;
    if (run.cl.folder_name) facts.output_name = *run.cl.folder_name;
    facts.dry_run = run.cl.has(DryRun);
    return facts;
}

void print_json(const Run& run, const ops::Json& document) {
    run.console.write(ops::json_line(document));
    std::fflush(run.console.file());
}

// Reports the failure being handled after the run's files are cleaned up;
// returns the exit code. The compressor's own fatal error goes to standard
// error as it is; under --json every failure is the document's error.
int report_failure(Run& run) {
    run.files.close_work_files();
    const std::exception_ptr failure = std::current_exception();
    const ops::Report report = ops::report(failure);
    if (run.cl.has(Json)) {
        print_json(run, ops::failure_document(json_run(run), failure));
        return static_cast<int>(report.code);
    }
    run.console.flush();  // what was printed comes before the message on standard error
    if (report.bare) {
        std::fprintf(stderr, "\n%s\n", report.message.c_str());
    } else {
        // File names and the texts that may hold them are shown safely on a terminal.
        ConsoleText out(run.console);
        ops::print_failure(out, report, true);
        std::fflush(run.console.file());
    }
    return static_cast<int>(report.code);
}

// The end of a run whose operation succeeded: the output put in place, or
// for a dry run discarded.
void finish(Run& run) {
    if (run.cl.has(DryRun)) {
        run.files.finish_dry_run();
    } else {
        run.files.commit();
    }
}

// Under --json: the result's document once the output is in place; a failure
// the result holds (INFO's outcome) is its error and gives the exit code. The
// document is made before the output is put in place, so that a run whose
// output is there has nothing left to fail at but the write of the line.
int finish_json(Run& run, const ops::Result& result) {
    const std::exception_ptr failure = ops::result_failure(result);
    const ExitCode code = failure ? ops::report(failure).code : ExitCode::Ok;
    // INFO and the USER listing put no file in place: their documents, which
    // may list millions of modules or descriptors, are written as they are made.
    if (std::holds_alternative<ops::ImageMap>(result) || std::holds_alternative<ops::UsercodeListing>(result)) {
        if (failure) {
            run.files.close_work_files();
        } else {
            finish(run);
        }
        ops::write_result_line(json_run(run), result, [&](std::string_view piece) { run.console.write(piece); });
        std::fflush(run.console.file());
        return static_cast<int>(code);
    }
    const std::string line = ops::json_line(ops::result_document(json_run(run), result));
    if (failure) {
        run.files.close_work_files();
    } else {
        finish(run);
    }
    run.console.write(line);
    std::fflush(run.console.file());
    return static_cast<int>(code);
}

// The run once its state exists; every failure is reported here, after the
// run's files are cleaned up.
int run_with(Run& run, const std::vector<std::string>& args) {
    const platform::Console& console = run.console;
    try {
        run.cl = parse_command_line(args);
        const bool json = run.cl.has(Json);
        if (run.cl.has(Version)) {
            if (json) {
                ops::Json document = ops::base_document(nullptr);
                document["version"] = version_text;
                print_json(run, document);
                return static_cast<int>(ExitCode::Ok);
            }
            print_version(console);
            std::fflush(console.file());
            return static_cast<int>(ExitCode::Ok);
        }
        if (json && run.cl.has(Help)) {
            ops::Json document = ops::base_document(nullptr);
            document["help"] = ops::utf8_text(help_text());
            print_json(run, document);
            return static_cast<int>(ExitCode::Ok);
        }
        if (!json) {
            print_banner(run.cl, console);
            if (show_help(run.cl, console, run.wait_key, platform::os::stdin_is_terminal())) {
                std::fflush(console.file());
                return static_cast<int>(ExitCode::Ok);
            }
        }
        if (run.cl.has(SyntaxError)) {
            throw ops::Error(ops::OptionRejected{run.cl.syntax_detail});
        }

        platform::os::install_signal_cleanup();
        run.files.set_names(run.cl);
        run.files.check_distinct();
        // The wait is said at once, so that a run that seems to hang says why;
        // under --json on standard error, which holds nothing else.
        run.files.open_work_files([&run, json](const std::string& name, std::optional<std::uint64_t> holder) {
            if (json) {
                std::fprintf(stderr, "Waiting for another run's work file %s", name.c_str());
                if (holder) std::fprintf(stderr, " (process %llu)", static_cast<unsigned long long>(*holder));
                std::fprintf(stderr, "\n");
                std::fflush(stderr);
                return;
            }
            if (run.cl.has(Silent) && !run.cl.has(Verbose)) return;
            run.console.print("\nWaiting for another run's work file ");
            run.console.put_text(name);
            if (holder) run.console.print(" (process %llu)", static_cast<unsigned long long>(*holder));
            run.console.print("\n");
            run.console.flush();
        });
        const ops::Result result = run_function(run);
        if (json) return finish_json(run, result);
        print_result(run, result);
        finish(run);
        if (!run.cl.has(Silent)) {
            ConsoleText out(console);
            for (const ops::Warning& warning : run.warnings) ops::print_warning(out, warning);
        }
        if (!run.cl.has(Silent) || run.cl.has(Verbose)) {
            if (run.cl.has(DryRun)) {
                print_dry_run(run, result);
                console.print("\nDry run: nothing written\n");
            } else {
                console.print("\nDone!\n");
            }
        }
        std::fflush(console.file());
        return static_cast<int>(ExitCode::Ok);
    } catch (const std::bad_alloc&) {
        run.files.close_work_files();
        return report_out_of_memory(console, run.cl.has(Json), function_of(run.cl), run.cl.has(DryRun));
    } catch (const lh5::CompressorOutOfMemory&) {
        // The compressor's storage is memory like any other.
        run.files.close_work_files();
        return report_out_of_memory(console, run.cl.has(Json), function_of(run.cl), run.cl.has(DryRun));
    } catch (const Error&) {
        return report_failure(run);
    } catch (const lh5::CompressorError&) {
        return report_failure(run);
    }
}

}  // namespace

int report_out_of_memory(const platform::Console& console, bool json, const ops::FunctionRow* function, bool dry_run) {
    if (!json) {
        console.print("\nERROR: Memory allocation error\a\n");
        std::fflush(console.file());
        return static_cast<int>(ExitCode::Memory);
    }
    // The document of ops::failure_document, made without allocating.
    char function_text[32] = "null";
    if (function)
        std::snprintf(function_text, sizeof function_text, "\"%.*s\"", static_cast<int>(function->keyword.size()),
                      function->keyword.data());
    std::fprintf(console.file(),
                 "{\"zozo\":\"%d.%d\",\"format\":%d,\"function\":%s%s,\"error\":{\"message\":\"Memory allocation "
                 "error\",\"detail\":null,\"file\":null,\"exit_code\":%d}}\n",
                 version_major, version_minor, ops::json_format, function_text,
                 function && function->writes_image ? (dry_run ? ",\"dry_run\":true" : ",\"dry_run\":false") : "",
                 static_cast<int>(ExitCode::Memory));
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
        return report_out_of_memory(console, json_requested(args));
    }
}

}  // namespace zozo::cli
