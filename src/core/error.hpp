#pragma once

// The base of the failures a run can end with, and the failure of a file.
// Each layer throws its own kinds, carrying the facts (which structure, which
// test, the numbers); the operations layer turns them into what the user is
// told and the exit code.

#include <cstdint>
#include <exception>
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
    enum class Problem {
        other,         // `reason` says why: the system's words or the front end's, or nothing
        past_end,      // a read of `past_end()` ran past the end of the data
        changed_size,  // the file grew or shrank while the run read it
        too_large,     // 4 GiB or more
    };

    explicit FileError(std::string file, std::string reason = {})
        : file_(std::move(file)), reason_(std::move(reason)) {}
    FileError(std::string file, ReadPart part) : file_(std::move(file)), problem_(Problem::past_end), part_(part) {}
    static FileError changed_size(std::string file) { return FileError(std::move(file), Problem::changed_size); }
    static FileError too_large(std::string file) { return FileError(std::move(file), Problem::too_large); }

    const char* what() const noexcept override { return "file error"; }
    const std::string& file() const noexcept { return file_; }
    Problem problem() const noexcept { return problem_; }
    const std::string& reason() const noexcept { return reason_; }
    // What was being read when the data ended.
    const ReadPart& past_end() const noexcept { return part_; }

private:
    FileError(std::string file, Problem problem) : file_(std::move(file)), problem_(problem) {}

    std::string file_;
    Problem problem_ = Problem::other;
    std::string reason_;
    ReadPart part_;
};

}  // namespace zozo
