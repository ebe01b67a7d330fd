#pragma once

// The base of the failures a run can end with, and the failure of a file.
// Each layer throws its own kinds, carrying the facts (which structure, which
// test, the numbers); the operations layer turns them into what the user is
// told and the exit code.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace zozo {

// What a read was for, named when it runs past the end of the data (the
// label says which structure, "the control block"; `at` where it starts).
struct ReadPart {
    const char* label = nullptr;
    std::uint64_t at = 0;
};

class Error : public std::exception {
public:
    const char* what() const noexcept override { return "zozo error"; }
};

// A file that could not be read or written as the run needs it: its name as
// the user gave it, and why.
class FileError : public Error {
public:
    // `reason`: the system's words or the front end's, empty when there are none.
    explicit FileError(std::string file, std::string reason = {})
        : file_(std::move(file)), reason_(std::move(reason)) {}
    // A read of `part` that runs past the end of the data.
    FileError(std::string file, ReadPart part) : file_(std::move(file)), past_end_(part) {}

    const char* what() const noexcept override { return "file error"; }
    const std::string& file() const noexcept { return file_; }
    const std::string& reason() const noexcept { return reason_; }
    // The part being read when the data ended, for a read past the end.
    const std::optional<ReadPart>& past_end() const noexcept { return past_end_; }

private:
    std::string file_;
    std::string reason_;
    std::optional<ReadPart> past_end_;
};

}  // namespace zozo
