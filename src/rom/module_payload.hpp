#pragma once

#include <cstddef>
#include <cstdint>

#include "lh5/compress.hpp"
#include "logo/convert.hpp"
#include "platform/stream.hpp"
#include "rom/module_chain.hpp"

namespace zozo::rom {

// A platform stream as the compressor's source. Every byte up to the length
// taken by length() must arrive: a read that falls short of it is the
// stream's "File I/O error".
class StreamSource : public lh5::ByteSource {
public:
    explicit StreamSource(platform::Stream& stream) : stream_(stream) {}
    std::uint32_t length() override;
    void rewind() override;
    std::size_t read(std::uint8_t* dest, std::size_t n) override;

private:
    platform::Stream& stream_;
    std::uint64_t length_ = 0;
    std::uint64_t pos_ = 0;
    bool length_known_ = false;
};

// A platform stream as the compressor's output.
class StreamSink : public lh5::ByteSink {
public:
    explicit StreamSink(platform::Stream& stream) : stream_(stream) {}
    bool write(const std::uint8_t* src, std::size_t n) override { return stream_.write(src, n) == n; }

private:
    platform::Stream& stream_;
};

// Compresses the whole of `source` into the TMP work file, reopens that for
// reading, sets method 5 in `header` and returns the payload's size.
// A byte that cannot be written to the TMP file, or a TMP file that cannot be
// examined or reopened, is its "File I/O error"; an empty payload is
// "Invalid zero length file detected". The compressor's own fatal errors
// (zozo::CompressorError) pass through.
std::uint32_t compress_into_tmp(platform::Stream& source, platform::Stream& tmp, ModuleHeader& header);

// What LOGO was asked for on the command line.
struct LogoRequest {
    std::uint16_t x = 0xFFFF;  // 0xFFFF: not given
    std::uint16_t y = 0xFFFF;
    bool preview = false;
    bool custom_palette = false;
    bool batch = false;  // no preview whatever `preview` says
};

// Closes the BMP stream, converts the BMP file (by its name) into the PGX
// work file (by its path), checks that this is not empty and reopens it for
// reading. Returns the PGX file's size, the payload's expanded size.
// `preview_hook` shows the converted picture when a preview is asked for and
// `batch` is clear.
std::uint32_t prepare_logo_payload(platform::Stream& bmp_in, platform::Stream& pgx_work, const LogoRequest& request,
                                   const logo::PreviewHook& preview_hook);

}  // namespace zozo::rom
