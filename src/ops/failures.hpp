#pragma once

// The one table of failures: what the user is told of a failure and the exit
// code it ends the run with. The command line prints it (the file's name
// line, the detail line, the error line), the page shows it.

#include <exception>
#include <optional>
#include <string>

#include "ops/errors.hpp"

namespace zozo::ops {

struct Report {
    std::string message;              // the error line's text
    std::string detail;               // the line before it, may be several lines; empty when none
    std::optional<std::string> file;  // the file a file error names
    ExitCode code = ExitCode::Ok;
    // The compressor's own fatal error: shown as it is ("\n<message>\n"),
    // without the error line, and by the command line on standard error.
    bool bare = false;
};

// The report of a failure thrown by the format code, an operation or a front
// end, and of running out of memory (in a handler: report(std::current_exception())).
// Anything else is not a failure of the tool and is thrown on.
Report report(const std::exception_ptr& failure);

// A picture file's format as the messages name it: "PNG", "WebP"; "unknown".
const char* picture_format_name(logo::PictureFormat format);

}  // namespace zozo::ops
