#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zozo::test {

struct ProcessResult {
    int exit_code = -1;   // -1 when the process did not exit normally
    int signal = 0;       // terminating signal, if any
    std::string out;      // standard output
    std::string err;      // standard error
};

// Runs `program` with `args` in `cwd`, feeding `input` on standard input
// (closed afterwards), and collects both output streams.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& cwd, const std::string& input = {});

// Runs the built zozo binary.
ProcessResult run_zozo(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                       const std::string& input = {});

// A fresh temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    // A fresh directory in `base` instead of the system's temporary folder.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries in the directory, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

// A base for a TempDir in memory: /dev/shm when the machine has it (also
// under wine), else the system's temporary folder. For runs that write and
// sync large images, which on a disk cost far more than the runs themselves.
std::filesystem::path memory_temp_base();

// The reason a file error gives for a name that does not exist, in the
// system's own words: "No such file or directory" on POSIX; on Windows the
// system's message for a missing file, or for a missing folder on the way.
std::string missing_file_reason();
std::string missing_folder_reason();

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

}  // namespace zozo::test
