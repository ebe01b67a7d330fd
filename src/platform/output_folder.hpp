#pragma once

#include <string>

#include "platform/io_status.hpp"
#include "platform/stream.hpp"

namespace zozo::platform {

// A new folder built beside its target under a temporary name, filled one
// file at a time, and moved to the target by commit() once every file is in
// it and synced. Until then the target does not exist; discard() (or the
// destructor) removes the temporary folder with its files.
class OutputFolder {
public:
    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Makes the temporary folder beside `target`; `name` is the folder's
    // name in messages, its files' names being "<name>/<file>".
    IoStatus create(const std::string& target, std::string name);
    bool is_open() const { return !temp_path_.empty(); }
    const std::string& temp_path() const { return temp_path_; }

    // A new file in the folder, written through stream(), once the file
    // before it is closed (close_file()). Termination signals (console events
    // on Windows) wait from its creation until it is closed, so that the
    // clean-up never meets a file that is open or being made: Windows cannot
    // delete a folder while a file in it is open.
    IoStatus add_file(const std::string& file_name);
    Stream& stream() { return stream_; }
    // Syncs and closes the file written last, if it is still open.
    IoStatus close_file();

    // Syncs and closes the last file, then puts the folder in place (see
    // os::place_folder); the status of the first step that failed (the
    // temporary folder is then removed).
    IoStatus commit();
    void discard();

private:
    void release();

    Stream stream_;
    bool holding_ = false;  // signals held while a file is open
    std::string target_;
    std::string name_;
    std::string temp_path_;
};

}  // namespace zozo::platform
