#include "cli/file_io.hpp"

#include <algorithm>

#include "core/failure.hpp"
#include "core/verify.hpp"
#include "platform/os.hpp"

namespace zozo::cli {

std::size_t FileImage::read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) {
    std::size_t got = 0;
    if (!file_.read_at(pos, dest, count, got)) throw Failure::file(name_);
    return got;
}

bool FileImage::copy_range_to(ImageSink& sink, std::uint64_t pos, std::uint64_t count) {
    auto* to = dynamic_cast<StreamSink*>(&sink);
    if (!to) return false;
    platform::Stream& out = to->stream();
    checked_flush(out);
    const std::uint64_t at = out.tell();
    std::uint64_t copied = 0;
    platform::IoStatus status;
    if (!platform::os::copy_range(file_.native(), pos, out.file().native(), at, count, copied, status)) return false;
    if (!status) throw Failure::file(out.name());
    if (copied != count) throw Failure::file(name_);
    if (!out.seek(at + count)) throw Failure::file(out.name());
    return true;
}

void StreamSink::write(const std::uint8_t* bytes, std::size_t count) {
    if (stream_.write(bytes, count) != count) throw Failure::file(stream_.name());
}

std::size_t FileByteSource::read(std::uint8_t* dest, std::size_t n) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, length_ - std::min<std::uint64_t>(pos_, length_)));
    if (want == 0) return 0;
    std::size_t got = 0;
    if (!file_.read_at(pos_, dest, want, got) || got != want) throw Failure::file(name_);
    pos_ += got;
    return got;
}

namespace {

// Flushes the output and checks its length before a reader is put over it.
platform::File& flushed_output(platform::Stream& out, std::uint32_t expected_size) {
    checked_flush(out);
    const std::uint32_t size = checked_stream_size(out);
    if (size != expected_size)
        throw verification_failure("the new image has " + std::to_string(size) + " bytes where the ROM has " +
                                   std::to_string(expected_size));
    return out.file();
}

}  // namespace

WrittenImage::WrittenImage(platform::Stream& out, std::uint32_t expected_size)
    : file(flushed_output(out, expected_size), out.name()), reader(file, expected_size) {}

std::uint32_t checked_file_size(const std::string& path, const std::string& name) {
    std::uint64_t size = 0;
    if (!platform::os::size_of(path, size) || size > 0xFFFFFFFFu) throw Failure::file(name);
    return static_cast<std::uint32_t>(size);
}

std::uint32_t checked_stream_size(platform::Stream& stream) {
    const auto size = stream.size();
    if (!size || *size > 0xFFFFFFFFu) throw Failure::file(stream.name());
    return static_cast<std::uint32_t>(*size);
}

void checked_write(platform::Stream& stream, const void* src, std::size_t count) {
    if (stream.write(src, count) != count) throw Failure::file(stream.name());
}

void checked_flush(platform::Stream& stream) {
    if (!stream.flush()) throw Failure::file(stream.name());
}

}  // namespace zozo::cli
