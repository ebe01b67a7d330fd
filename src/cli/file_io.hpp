#pragma once

// The byte sources and sinks, work files and output backed by the run's
// files. Every failure is the file's error under the name the command line
// gave it, with the reason on the detail line.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/failure.hpp"
#include "core/byte_io.hpp"
#include "ops/staging.hpp"
#include "platform/file.hpp"
#include "platform/io_status.hpp"
#include "platform/output_file.hpp"
#include "platform/output_folder.hpp"
#include "platform/stream.hpp"

namespace zozo::cli {

// The file error of `name` for a failed operation, its reason as the detail.
FileError file_failure(const std::string& name, const platform::IoStatus& status);

// Random access to the first `size` bytes of an open file, the size taken
// when the run began. Past it the data ends; a read before it that falls
// short means the file has shrunk since, which is its error.
class FileSource : public ByteSource {
public:
    FileSource(platform::File& file, std::string name, std::uint64_t size)
        : file_(file), name_(std::move(name)), size_(size) {}
    std::uint64_t size() const override { return size_; }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override;
    const std::string& name() const override { return name_; }
    void check_size() const override;
    std::optional<SystemFile> system_file() const override { return SystemFile{file_.native()}; }

private:
    platform::File& file_;
    std::string name_;
    std::uint64_t size_;
};

// Writes through a stream; takes the bytes of a file source by a copy inside
// the system.
class StreamSink : public ByteSink {
public:
    explicit StreamSink(platform::Stream& stream) : stream_(stream) {}
    void write(const std::uint8_t* bytes, std::size_t count) override;
    bool write_from(ByteSource& source, std::uint64_t pos, std::uint64_t count) override;

private:
    platform::Stream& stream_;
};

// A work file of the run (DROVWORK.PGX, DROVWORK.TMP), read back through its
// own descriptor.
class StreamWorkFile : public ops::WorkFile {
public:
    explicit StreamWorkFile(platform::Stream& stream) : stream_(stream), sink_(stream) {}
    ByteSink& sink() override { return sink_; }
    void flush() override;
    ByteSource& written() override;

private:
    platform::Stream& stream_;
    StreamSink sink_;
    std::optional<FileSource> source_;
};

// The work files of the run: the streams WorkFiles holds.
class StreamStaging : public ops::Staging {
public:
    StreamStaging(platform::Stream& picture, platform::Stream& payload) : picture_(picture), payload_(payload) {}
    ops::WorkFile& picture() override { return picture_; }
    ops::WorkFile& payload() override { return payload_; }

private:
    StreamWorkFile picture_;
    StreamWorkFile payload_;
};

// The run's output, built under its temporary name and read back through its
// own descriptor; an output that will be kept (`sync`) starts its way to disk
// while it is checked.
class FileOutput : public ops::Output {
public:
    FileOutput(platform::OutputFile& out, bool sync) : out_(out), sync_(sync), sink_(out.stream()) {}
    ByteSink& sink() override { return sink_; }
    ByteSource& written() override;
    void start_sync() override {
        if (sync_) out_.start_sync();
    }

private:
    platform::OutputFile& out_;
    bool sync_;
    StreamSink sink_;
    std::optional<FileSource> source_;
};

// A file of the folder EXTRACT makes, read back through its own descriptor.
class StreamOutput : public ops::Output {
public:
    explicit StreamOutput(platform::Stream& stream) : stream_(stream), sink_(stream) {}
    ByteSink& sink() override { return sink_; }
    ByteSource& written() override;

private:
    platform::Stream& stream_;
    StreamSink sink_;
    std::optional<FileSource> source_;
};

// The folder EXTRACT makes: its files are made one after another, each
// synced and closed before the next.
class FileFolder : public ops::Folder {
public:
    explicit FileFolder(platform::OutputFolder& folder, std::string name)
        : folder_(folder), name_(std::move(name)) {}
    ops::Output& add_file(const std::string& name) override;
    // Syncs and closes the file.
    void file_done() override;

private:
    platform::OutputFolder& folder_;
    std::string name_;
    std::optional<StreamOutput> output_;
};

// Size of an open input file as a 32-bit count; a file that cannot be
// examined, or of 4 GiB or more, is the file error of `name`.
std::uint32_t checked_file_size(platform::File& file, const std::string& name);
// The file error of `name` unless its open file still has `size` bytes.
void check_size_unchanged(platform::File& file, std::uint64_t size, const std::string& name);
// Size of an open stream's file, pending writes included, as a 32-bit count.
std::uint32_t checked_stream_size(platform::Stream& stream);
void checked_flush(platform::Stream& stream);

}  // namespace zozo::cli
