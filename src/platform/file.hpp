#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/io_status.hpp"
#include "platform/os.hpp"

namespace zozo::platform {

// An open regular file. Every operation returns its status; the handle is
// released by close() or the destructor. Only regular files are ever opened:
// a directory, device, pipe or socket is refused by every open.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An existing file, read-only.
    IoStatus open_read(const std::string& path);
    // A work file, created or emptied, read-write, never through a link, and
    // locked for this process (see os::open_work); `on_wait` is called once
    // if another process holds it and the call waits for it.
    IoStatus open_work(const std::string& path, const std::function<void()>& on_wait = {});
    // The same, `on_wait` told the holder's process ID where the system tells it.
    IoStatus open_work(const std::string& path, const os::HolderNotice& on_wait);
    // A new file beside `target`, read-write; `temp_path` gets its name.
    IoStatus create_temp_beside(const std::string& target, std::string& temp_path);
    // A new file `name` in `folder`, read-write; a name that exists is refused.
    IoStatus create_in_folder(const std::string& folder, const std::string& name);

    IoStatus read_at(std::uint64_t pos, void* dest, std::size_t count, std::size_t& got);
    IoStatus write_at(std::uint64_t pos, const void* src, std::size_t count);
    // Sequential access from the file's own position.
    IoStatus seek(std::uint64_t pos);
    IoStatus read(void* dest, std::size_t count, std::size_t& got);
    IoStatus write(const void* src, std::size_t count);

    IoStatus size(std::uint64_t& size) const;
    IoStatus sync();
    IoStatus close();

    bool is_open() const { return handle_ != os::no_file; }
    os::NativeFile native() const { return handle_; }

private:
    IoStatus adopt(IoStatus status, os::NativeFile handle);

    os::NativeFile handle_ = os::no_file;
    std::uint64_t pos_ = 0;
};

}  // namespace zozo::platform
