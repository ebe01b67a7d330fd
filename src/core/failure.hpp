#pragma once

#include <exception>
#include <string>
#include <utility>

#include "core/exit_code.hpp"

namespace zozo {

// A failure that ends the run. The command-line driver catches it once,
// prints "\nERROR: <message>\a\n" (after the file name and the detail line,
// when set), cleans up and exits with `code`.
class Failure : public std::exception {
public:
    Failure(std::string message, ExitCode code, std::string detail = {})
        : message_(std::move(message)), detail_(std::move(detail)), code_(code) {}

    // "File I/O error" for the named file; the name is printed on a line of its own.
    static Failure file(std::string file_name, std::string detail = {}) {
        Failure f("File I/O error", ExitCode::FileIo, std::move(detail));
        f.file_name_ = std::move(file_name);
        f.has_file_ = true;
        return f;
    }

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    ExitCode code() const noexcept { return code_; }
    bool has_file() const noexcept { return has_file_; }
    const std::string& file_name() const noexcept { return file_name_; }
    // Optional explanation printed on its own line before the error line.
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string message_;
    std::string detail_;
    std::string file_name_;
    bool has_file_ = false;
    ExitCode code_;
};

}  // namespace zozo
