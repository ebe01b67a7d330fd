#pragma once

// A failure of the code under test as the user is told it: the report the
// operations layer's failure table makes of it (message, detail line, file,
// exit code).

#include <exception>
#include <string>

#include "ops/errors.hpp"
#include "ops/failures.hpp"

namespace zozo::test {

using ops::ExitCode;

class Failure {
public:
    Failure(std::string message, ExitCode code, std::string detail = {}) {
        report_.message = std::move(message);
        report_.code = code;
        report_.detail = std::move(detail);
    }
    explicit Failure(ops::Report report) : report_(std::move(report)) {}

    const std::string& message() const { return report_.message; }
    const std::string& detail() const { return report_.detail; }
    ExitCode code() const { return report_.code; }
    bool has_file() const { return report_.file.has_value(); }
    std::string file_name() const { return report_.file.value_or(""); }

private:
    ops::Report report_;
};

// The failure being handled; only inside a catch block.
inline Failure current_failure() { return Failure(ops::report(std::current_exception())); }

}  // namespace zozo::test
