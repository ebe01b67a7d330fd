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

IoStatus OutputFile::commit() {
    if (!stream_.is_open()) return {IoErrc::other, 0};
    IoStatus status;
    if (!stream_.sync()) status = stream_.last_error();
    if (!stream_.close() && status) status = stream_.last_error();
    if (status) status = os::replace(temp_path_, target_);
    if (!status) os::remove(temp_path_);
    temp_path_.clear();
    return status;
}

void OutputFile::discard() {
    if (stream_.is_open()) stream_.close();
    if (!temp_path_.empty()) {
        os::remove(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace zozo::platform
