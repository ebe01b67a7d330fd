/*
 * Builds a folder under a temporary name and moves it to its target once complete. create() makes
 * it, add_file() and close_file() take turns for each file, and commit() places or removes it. A
 * non-empty temp_path_ marks a folder that discard() still has to remove.
 */
#include "platform/output_folder.hpp"

#include <utility>

#include "platform/os.hpp"

namespace zozo::platform {

OutputFolder::~OutputFolder() { discard(); }

IoStatus OutputFolder::create(const std::string& target, std::string name) {
    discard();
    std::string temp;
    // The names are kept before the folder exists, so that nothing that
    // could fail comes between its creation and discard() knowing it.
    std::string target_copy = target;
    std::string name_copy = std::move(name);
    // For "out", a dot and six characters make 10, within the 11 reserved, so storing the name
    // need not allocate.
    temp.reserve(target.size() + 8);
    const IoStatus status = os::create_temp_folder_beside(target, temp);
    if (!status) return status;
    target_ = std::move(target_copy);
    name_ = std::move(name_copy);
    temp_path_ = std::move(temp);
    return status;
}

void OutputFolder::release() {
    // Holds nest, so a second release would end another holder's hold.
    if (!holding_) return;
    holding_ = false;
    os::release_signals();
}

IoStatus OutputFolder::close_file() {
    if (!stream_.is_open()) {
        release();
        return {};
    }
    IoStatus status;
    if (!stream_.sync()) status = stream_.last_error();
    // The file is closed even after a failed sync, whose error is then kept.
    if (!stream_.close() && status) status = stream_.last_error();
    release();
    return status;
}

IoStatus OutputFolder::add_file(const std::string& file_name) {
    if (!is_open() || stream_.is_open()) return {IoErrc::other, 0};
    os::hold_signals();
    holding_ = true;
    File file;
    const IoStatus status = file.create_in_folder(temp_path_, file_name);
    if (!status) {
        release();
        return status;
    }
    stream_.adopt(std::move(file), temp_path_ + "/" + file_name, name_ + "/" + file_name);
    return status;
}

IoStatus OutputFolder::commit() {
    if (!is_open()) return {IoErrc::other, 0};
    IoStatus status = close_file();
    if (status) status = os::place_folder(temp_path_, target_);
    if (!status) os::remove_folder(temp_path_);
    // Cleared on success too, so that the destructor has nothing left to remove.
    temp_path_.clear();
    return status;
}

void OutputFolder::discard() {
    if (stream_.is_open()) stream_.close();
    release();
    if (!temp_path_.empty()) {
        os::remove_folder(temp_path_);
        temp_path_.clear();
    }
}

}  // namespace zozo::platform
