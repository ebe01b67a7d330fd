#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stream.hpp"

namespace zozo::platform {

// Size of a named file (symbolic links followed); nullopt if it cannot be examined
// or is not a regular file.
std::optional<std::uint64_t> file_size(const std::string& path);

// Deletes a named file; failures are ignored.
void remove_file(const std::string& path);

// True when both names exist and are the same file (same device and inode,
// symbolic links followed).
bool same_file(const std::string& a, const std::string& b);

// Creates or empties a work file for reading and writing. A symbolic link of
// that name is never followed: the open fails. Returns false on failure.
bool create_work_file(Stream& stream, const std::string& path, std::string name);

// Reopens a closed work file read-only, again without following a link.
bool reopen_work_file(Stream& stream, const std::string& path, std::string name);

// An output file built beside its target under a temporary name and renamed
// over the target by commit() once it is complete, flushed and synced. Until
// then the target is untouched; discard() (or the destructor) removes the
// temporary file.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool create(const std::string& target, std::string name);
    Stream& stream() { return stream_; }
    bool is_open() const { return stream_.is_open(); }
    const std::string& temp_path() const { return temp_path_; }
    // Flushes, syncs, closes and renames; false if any step failed (the
    // temporary file is then removed).
    bool commit();
    void discard();

private:
    Stream stream_;
    std::string target_;
    std::string temp_path_;
};

}  // namespace zozo::platform
