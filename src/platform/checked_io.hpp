#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/stream.hpp"

namespace zozo::platform {

// Each of these ends the run with the stream's "File I/O error" (Failure::file)
// when the operation does not complete.
void checked_seek(Stream& stream, std::uint64_t offset);
void checked_read(Stream& stream, void* dest, std::size_t count);
void checked_write(Stream& stream, const void* src, std::size_t count);

// Size of a named file as a 32-bit count; a file that cannot be examined, or is
// too large for 32-bit positions, is the file error of `name`.
std::uint32_t checked_file_size(const std::string& path, const std::string& name);
// Closes a work file whose content is written and opens it again read-only
// (never through a symbolic link); failures are the work file's error.
void reopen_for_reading(Stream& work);

// Copies `count` bytes from the current position of `from` to `to`, block by
// block. A short read is `from`'s file error, a failed write `to`'s.
void copy_bytes(Stream& from, Stream& to, std::uint64_t count);
// Copies everything from the current position of `from` to its end.
void copy_to_end(Stream& from, Stream& to);
// Writes `count` copies of `value`.
void fill_bytes(Stream& to, std::uint8_t value, std::uint64_t count);

}  // namespace zozo::platform
