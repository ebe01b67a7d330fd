/*
 * Connects the byte sources and sinks of the operations to open files, and turns failed file calls
 * into exceptions that carry the file's name. What a sink has written is read back by flushing the
 * stream, measuring it and laying a FileSource over the same open file. The sizes taken this way
 * are fixed, so a file that changes during the run is noticed as an error.
 */
#include "cli/file_io.hpp"

#include <algorithm>

#include "platform/os.hpp"

namespace zozo::cli {

FileError file_failure(const std::string& name, const platform::IoStatus& status) {
    // A short write may come without a system error; the detail is then empty.
    return FileError(name, status.ok() ? std::string() : status.reason());
}

std::size_t FileSource::read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    if (pos >= size_) return 0;
    // The minimum is taken in 64 bits before narrowing. With size 100, a read of 20 bytes at 90
    // wants 10.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos));
    std::size_t got = 0;
    const platform::IoStatus status = file_.read_at(pos, dest, want, got);
    if (!status) throw file_failure(name_, status);
    if (got != want) throw FileError::changed_size(name_);
    return got;
}

void FileSource::check_size() const { check_size_unchanged(file_, size_, name_); }

void StreamSink::write(const std::uint8_t* bytes, std::size_t count) {
    if (stream_.write(bytes, count) != count) throw file_failure(stream_.name(), stream_.last_error());
}

bool StreamSink::write_from(ByteSource& source, std::uint64_t pos, std::uint64_t count) {
    const std::optional<SystemFile> from = source.system_file();
    if (!from) return false;
    // Subtracting after the first test avoids the overflow that pos + count could have.
    if (pos > source.size() || count > source.size() - pos) return false;
    // The copy bypasses the stream's buffer, so pending bytes must reach the file first, or they
    // would land after the copied ones.
    checked_flush(stream_);
    const std::uint64_t at = stream_.tell();
    std::uint64_t copied = 0;
    platform::IoStatus status;
    if (!platform::os::copy_range(from->handle, pos, stream_.file().native(), at, count, copied, status)) return false;
    if (!status) throw file_failure(stream_.name(), status);
    if (copied != count) throw FileError::changed_size(source.name());
    // Moves the stream behind the copied bytes; otherwise the next write could overwrite them.
    if (!stream_.seek(at + count)) throw file_failure(stream_.name(), stream_.last_error());
    return true;
}

void StreamWorkFile::flush() { checked_flush(stream_); }

ByteSource& StreamWorkFile::written() {
    checked_flush(stream_);
    // The size is taken now, so bytes written later lie past this source's end until written() is
    // called again.
    source_.emplace(stream_.file(), stream_.name(), checked_stream_size(stream_));
    return *source_;
}

ByteSource& FileOutput::written() {
    platform::Stream& stream = out_.stream();
    checked_flush(stream);
    source_.emplace(stream.file(), stream.name(), checked_stream_size(stream));
    return *source_;
}

ByteSource& StreamOutput::written() {
    checked_flush(stream_);
    source_.emplace(stream_.file(), stream_.name(), checked_stream_size(stream_));
    return *source_;
}

void FileFolder::file_done() {
    // The output refers to the folder's stream, so it goes first. With no file open the rest is
    // skipped, which makes a repeated call harmless.
    output_.reset();
    if (!folder_.stream().is_open()) return;
    const std::string written = folder_.stream().name();
    const platform::IoStatus closed = folder_.close_file();
    if (!closed) throw file_failure(written, closed);
}

ops::Output& FileFolder::add_file(const std::string& name) {
    // Closes the previous file, so its failure may surface here. The output returned lasts only
    // until the next add_file or file_done.
    file_done();
    const platform::IoStatus status = folder_.add_file(name);
    if (!status) throw file_failure(name_ + "/" + name, status);
    return output_.emplace(folder_.stream());
}

std::uint32_t checked_file_size(platform::File& file, const std::string& name) {
    std::uint64_t size = 0;
    const platform::IoStatus status = file.size(size);
    if (!status) throw file_failure(name, status);
    // 4,294,967,295 bytes still pass; one more would be cut to 0 by the cast.
    if (size > 0xFFFFFFFFu) throw FileError::too_large(name);
    return static_cast<std::uint32_t>(size);
}

void check_size_unchanged(platform::File& file, std::uint64_t size, const std::string& name) {
    std::uint64_t now = 0;
    const platform::IoStatus status = file.size(now);
    if (!status) throw file_failure(name, status);
    if (now != size) throw FileError::changed_size(name);
}

std::uint32_t checked_stream_size(platform::Stream& stream) {
    const auto size = stream.size();
    if (!size) throw file_failure(stream.name(), stream.last_error());
    if (*size > 0xFFFFFFFFu) throw FileError::too_large(stream.name());
    return static_cast<std::uint32_t>(*size);
}

void checked_flush(platform::Stream& stream) {
    if (!stream.flush()) throw file_failure(stream.name(), stream.last_error());
}

}  // namespace zozo::cli
