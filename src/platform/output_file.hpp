#pragma once

#include <string>

#include "platform/io_status.hpp"
#include "platform/stream.hpp"

namespace zozo::platform {

// An output file built beside its target under a temporary name and moved
// over the target by commit() once it is complete, flushed and synced. Until
// then the target is untouched; discard() (or the destructor) removes the
// temporary file.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    IoStatus create(const std::string& target, std::string name);
    Stream& stream() { return stream_; }
    bool is_open() const { return stream_.is_open(); }
    const std::string& temp_path() const { return temp_path_; }
    // Flushes, syncs, closes and moves the file into place; the status of
    // the first step that failed (the temporary file is then removed).
    IoStatus commit();
    void discard();

private:
    Stream stream_;
    std::string target_;
    std::string temp_path_;
};

}  // namespace zozo::platform
