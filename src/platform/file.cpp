/*
 * Wraps one native file handle and passes the work to the os functions, returning their status to
 * the caller. Each open closes the current file first, then hands its result to adopt().
 * Sequential read() and write() go through read_at() and write_at() at pos_, a position kept here,
 * so positioned calls leave it unmoved.
 */
#include "platform/file.hpp"

#include <utility>

namespace zozo::platform {

File::~File() { close(); }

// The source is left closed, so its destructor does not release the handle a second time.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, os::no_file)), pos_(std::exchange(other.pos_, 0)) {}

File& File::operator=(File&& other) noexcept {
    // On self-assignment, close() would release the very handle about to be taken.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, os::no_file);
        pos_ = std::exchange(other.pos_, 0);
    }
    return *this;
}

IoStatus File::adopt(IoStatus status, os::NativeFile handle) {
    // After a failed open the object stays closed, since the caller has already closed the old
    // handle.
    if (status) {
        handle_ = handle;
        pos_ = 0;
    }
    return status;
}

IoStatus File::open_read(const std::string& path) {
    close();
    os::NativeFile h = os::no_file;
    const IoStatus status = os::open_read(path, h);
    return adopt(status, h);
}

IoStatus File::open_work(const std::string& path, const std::function<void()>& on_wait) {
    close();
    os::NativeFile h = os::no_file;
    const IoStatus status = os::open_work(path, h, on_wait);
    return adopt(status, h);
}

IoStatus File::open_work(const std::string& path, const os::HolderNotice& on_wait) {
    close();
    os::NativeFile h = os::no_file;
    const IoStatus status = os::open_work(path, h, on_wait);
    return adopt(status, h);
}

IoStatus File::create_temp_beside(const std::string& target, std::string& temp_path) {
    close();
    os::NativeFile h = os::no_file;
    const IoStatus status = os::create_temp_beside(target, h, temp_path);
    return adopt(status, h);
}

IoStatus File::create_in_folder(const std::string& folder, const std::string& name) {
    close();
    os::NativeFile h = os::no_file;
    const IoStatus status = os::create_in_folder(folder, name, h);
    return adopt(status, h);
}

IoStatus File::read_at(std::uint64_t pos, void* dest, std::size_t count, std::size_t& got) {
    got = 0;
    if (!is_open()) return {IoErrc::other, 0};
    return os::read_at(handle_, pos, dest, count, got);
}

IoStatus File::write_at(std::uint64_t pos, const void* src, std::size_t count) {
    if (!is_open()) return {IoErrc::other, 0};
    return os::write_at(handle_, pos, src, count);
}

IoStatus File::seek(std::uint64_t pos) {
    if (!is_open()) return {IoErrc::other, 0};
    // Only records the position, with no check against the file size.
    pos_ = pos;
    return {};
}

IoStatus File::read(void* dest, std::size_t count, std::size_t& got) {
    IoStatus s = read_at(pos_, dest, count, got);
    // Advances by what arrived, even on failure: from 100, a read of 50 that gets 20 leaves 120.
    pos_ += got;
    return s;
}

IoStatus File::write(const void* src, std::size_t count) {
    IoStatus s = write_at(pos_, src, count);
    // A failed write leaves the position at the start of the range.
    if (s) pos_ += count;
    return s;
}

IoStatus File::size(std::uint64_t& size) const {
    size = 0;
    if (!is_open()) return {IoErrc::other, 0};
    return os::file_size(handle_, size);
}

IoStatus File::sync() {
    if (!is_open()) return {IoErrc::other, 0};
    return os::sync(handle_);
}

IoStatus File::close() {
    if (!is_open()) return {};
    // The handle is forgotten before the result is known, so a failed close is not repeated by the
    // destructor.
    return os::close(std::exchange(handle_, os::no_file));
}

}  // namespace zozo::platform
