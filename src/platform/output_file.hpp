#pragma once

#include <string>
#include <thread>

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
    // Flushes the file and starts syncing it to disk in the background, so
    // that the check of what was written can run meanwhile; commit() waits
    // for it. Without a thread to spare, commit() syncs as usual.
    void start_sync();
    // Flushes, syncs, closes and moves the file into place; the status of
    // the first step that failed (the temporary file is then removed).
    IoStatus commit();
    void discard();

private:
    // Waits for a sync started by start_sync(); false when none was started.
    bool finish_sync(IoStatus& status);

    Stream stream_;
    std::thread sync_;
    IoStatus sync_status_;
    std::string target_;
    std::string temp_path_;
};

}  // namespace zozo::platform
