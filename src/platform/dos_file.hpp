#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zozo::platform {

// An unbuffered file handle with the few services the logo converter uses:
// open read-only, create, read, set the position from the start, write and
// close. Every call but close() reports whether it worked; the handle is
// closed by the destructor on every path, and nothing is ever deleted.
class DosFile {
public:
    DosFile() = default;
    ~DosFile();
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;

    // Opens an existing regular file for reading. False on failure.
    bool open_read(const std::string& path);
    // Creates a regular file for writing, or empties an existing one. A
    // symbolic link of that name is never followed: the call fails. False on failure.
    bool create(const std::string& path);

    // Reads up to `count` bytes. Returns the number read, which is short only
    // at the end of the file, or nullopt on a read error.
    std::optional<std::size_t> read(void* dest, std::size_t count);
    // Sets the position to `offset` bytes from the start. False on failure.
    bool seek(std::uint32_t offset);
    // Writes all `count` bytes. False if any could not be written.
    bool write(const void* src, std::size_t count);
    // Closes the handle; false if the system reported a failure (for a file
    // written to, a deferred write error). Closing a closed handle is a no-op.
    bool close();

    bool is_open() const { return fd_ >= 0; }

private:
    bool adopt_regular(int fd);

    int fd_ = -1;
};

// A memory block of `paragraphs` 16-byte paragraphs, zero-filled and owned by
// the caller. Failure ends the run with "Memory allocation error".
std::vector<std::uint8_t> obtain_memory_block(std::uint16_t paragraphs);

}  // namespace zozo::platform
