/*
 * Prepares the new payload of a module: a BMP is converted into a PGX work file, and a source
 * stream is compressed into a TMP work file through the stream adapters. Both functions end alike:
 * the work file's size is taken by its path, zero is refused, and the file is reopened for whoever
 * reads it next.
 */
#include "rom/module_payload.hpp"

#include <algorithm>

#include "core/failure.hpp"
#include "platform/checked_io.hpp"
#include "rom/module_replace.hpp"

namespace zozo::rom {

// Leaves the stream at its end, so rewind() must come after this call, not before it, for read()
// to yield data.
std::uint32_t StreamSource::length() {
    auto size = stream_.size();
    if (!size || *size > 0xFFFFFFFFu) throw Failure::file(stream_.name());
    platform::checked_seek(stream_, *size);
    length_ = *size;
    pos_ = *size;
    length_known_ = true;
    return static_cast<std::uint32_t>(*size);
}

void StreamSource::rewind() {
    platform::checked_seek(stream_, 0);
    pos_ = 0;
}

std::size_t StreamSource::read(std::uint8_t* dest, std::size_t n) {
    if (!length_known_) length();
    // The inner min keeps the subtraction from wrapping. With length 10 and position 8, a request
    // for 5 bytes becomes 2; at position 10 it becomes 0.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, length_ - std::min(pos_, length_)));
    if (want == 0) return 0;
    const std::size_t got = stream_.read(dest, want);
    if (got != want) throw Failure::file(stream_.name());
    pos_ += got;
    return got;
}

std::uint32_t compress_into_tmp(platform::Stream& source, platform::Stream& tmp, ModuleHeader& header) {
    StreamSource from(source);
    StreamSink to(tmp);
    try {
        lh5::compress_payload(from, to);
    } catch (const lh5::SinkError&) {
        throw Failure::file(tmp.name());
    }
    // Closed before the size is taken by path; a failed close counts as a failed write.
    if (!tmp.close()) throw Failure::file(tmp.name());
    const std::uint32_t payload_size = platform::checked_file_size(tmp.path(), tmp.name());
    if (payload_size == 0) throw Failure("Invalid zero length file detected", ExitCode::InvalidInput);
    platform::reopen_for_reading(tmp);
    // Set last, so a failure above leaves `header` untouched. Compress is not set here; the caller
    // gets the size.
    header.method = method_lh5;
    return payload_size;
}

std::uint32_t prepare_logo_payload(platform::Stream& bmp_in, platform::Stream& pgx_work, const LogoRequest& request,
                                   const logo::PreviewHook& preview_hook) {
    const std::string bmp_name = bmp_in.path();
    bmp_in.close();
    const bool preview = request.preview && !request.batch;
    // The PGX work file stays open while the converter writes it by its path,
    // so that a failed conversion still leaves it to be deleted.
    logo::convert_bmp_to_pgx(bmp_name, pgx_work.path(), request.x, request.y, 0xFFFF, 0xFFFF, preview,
                             request.custom_palette, preview_hook);
    const std::uint32_t pgx_size = platform::checked_file_size(pgx_work.path(), pgx_work.name());
    if (pgx_size == 0) throw Failure("Invalid zero length file detected", ExitCode::InvalidInput);
    platform::reopen_for_reading(pgx_work);
    return pgx_size;
}

}  // namespace zozo::rom
