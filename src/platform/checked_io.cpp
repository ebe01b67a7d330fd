/*
 * Turns failed or short stream operations into a thrown Failure::file that carries the name of the
 * stream or file. The copy and fill loops go through checked_write and hold at most 65536 bytes in
 * memory at a time. copy_to_end calls read() directly, because there a short count ends the loop
 * instead of throwing.
 */
#include "platform/checked_io.hpp"

#include <algorithm>
#include <array>

#include "core/failure.hpp"
#include "platform/files.hpp"

namespace zozo::platform {

namespace {
constexpr std::size_t copy_block = 1u << 16;
}

void checked_seek(Stream& stream, std::uint64_t offset) {
    if (!stream.seek(offset)) throw Failure::file(stream.name());
}

void checked_read(Stream& stream, void* dest, std::size_t count) {
    if (stream.read(dest, count) != count) throw Failure::file(stream.name());
}

void checked_write(Stream& stream, const void* src, std::size_t count) {
    if (stream.write(src, count) != count) throw Failure::file(stream.name());
}

std::uint32_t checked_file_size(const std::string& path, const std::string& name) {
    auto size = file_size(path);
    // 4294967295 bytes still passes; one byte more would not fit the 32-bit result.
    if (!size || *size > 0xFFFFFFFFu) throw Failure::file(name);
    return static_cast<std::uint32_t>(*size);
}

void reopen_for_reading(Stream& work) {
    // Both strings are copied first because they are still needed once the stream is closed.
    const std::string path = work.path();
    const std::string name = work.name();
    if (work.is_open() && !work.close()) throw Failure::file(name);
    if (!reopen_work_file(work, path, name)) throw Failure::file(name);
}

void copy_bytes(Stream& from, Stream& to, std::uint64_t count) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(count, copy_block)));
    while (count > 0) {
        // With count 150000 the passes move 65536, 65536 and 18928 bytes; with count 0 the block
        // is empty and the loop never runs.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        checked_read(from, block.data(), n);
        checked_write(to, block.data(), n);
        count -= n;
    }
}

void copy_to_end(Stream& from, Stream& to) {
    std::vector<std::uint8_t> block(copy_block);
    for (;;) {
        std::size_t n = from.read(block.data(), block.size());
        if (n > 0) checked_write(to, block.data(), n);
        // A source of exactly 65536 bytes takes a second read, which returns 0 and ends the loop.
        if (n < block.size()) break;
    }
}

void fill_bytes(Stream& to, std::uint8_t value, std::uint64_t count) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(count, copy_block)), value);
    while (count > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        checked_write(to, block.data(), n);
        count -= n;
    }
}

}  // namespace zozo::platform
