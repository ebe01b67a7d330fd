#include "platform/output_file.hpp"

#include <utility>

#include "platform/os.hpp"

namespace zozo::platform {

OutputFile::~OutputFile() { discard(); }

IoStatus OutputFile::create(const std::string& target, std::string name) {
    discard();
    target_ = target;
    File file;
    std::string temp;
    std::string path_copy;
    path_copy.reserve(target.size() + 8);
    const IoStatus status = file.create_temp_beside(target, temp);
    if (!status) return status;
    // From here on nothing that could fail comes before the name is kept for
    // discard(): the copy for the stream has its room already.
    path_copy.assign(temp);
    temp_path_ = std::move(temp);
    stream_.adopt(std::move(file), std::move(path_copy), std::move(name));
    return status;
}

void OutputFile::start_sync() {
    if (!stream_.is_open() || sync_.joinable() || !stream_.flush()) return;
    const os::NativeFile handle = stream_.file().native();
    try {
        sync_ = std::thread([this, handle] { sync_status_ = os::sync(handle); });
    } catch (...) {
        // No thread to be had (a memory limit, say): commit() syncs itself.
    }
}

bool OutputFile::finish_sync(IoStatus& status) {
    if (!sync_.joinable()) return false;
    sync_.join();
    status = sync_status_;
    return true;
}

IoStatus OutputFile::commit() {
    if (!stream_.is_open()) return {IoErrc::other, 0};
    IoStatus status;
    if (finish_sync(status)) {
        // Bytes written after the background sync began are not on disk yet.
        if (status && stream_.has_pending_writes() && !stream_.sync()) status = stream_.last_error();
    } else if (!stream_.sync()) {
        status = stream_.last_error();
    }
    if (!stream_.close() && status) status = stream_.last_error();
    if (status) status = os::replace(temp_path_, target_);
    if (!status) os::remove(temp_path_);
    temp_path_.clear();
    return status;
}

void OutputFile::discard() {
    IoStatus ignored;
    finish_sync(ignored);
    if (stream_.is_open()) stream_.close();
    if (!temp_path_.empty()) {
        os::remove(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace zozo::platform
