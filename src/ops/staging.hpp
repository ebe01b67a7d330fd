#pragma once

// Where an operation puts what it makes: the work files that hold the
// converted logo and the compressed payload on their way into the image, and
// the output, which is read back for its check before the front end keeps
// it. The command line backs them with DROVWORK.PGX, DROVWORK.TMP and the
// output file; the page and the tests with memory.

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_io.hpp"

namespace zozo::ops {

// A work file: written from its start, then read back as written.
class WorkFile {
public:
    virtual ~WorkFile() = default;
    virtual ByteSink& sink() = 0;
    // Hands what was written on to the file.
    virtual void flush() {}
    // What was written, flushed, as a source of its present length. Its
    // check_size() tells whether it has changed since.
    virtual ByteSource& written() = 0;
};

class Staging {
public:
    virtual ~Staging() = default;
    // The logo converted to a PGX picture, before it is compressed (DROVWORK.PGX).
    virtual WorkFile& picture() = 0;
    // The new payload as it goes into the image (DROVWORK.TMP).
    virtual WorkFile& payload() = 0;
};

// Where a new image or file goes.
class Output {
public:
    virtual ~Output() = default;
    virtual ByteSink& sink() = 0;
    // Everything written, flushed and read back through the output's own
    // means (its file), as a source of its present length.
    virtual ByteSource& written() = 0;
    // The written bytes start going to disk while they are checked.
    virtual void start_sync() {}
};

// Where EXTRACT puts its files: a new folder, filled one file at a time.
// The front end puts the folder in place only once every file is in it.
class Folder {
public:
    virtual ~Folder() = default;
    // A new file of the folder, named `name`; what it is written through,
    // valid until the next call. A name the folder holds already is the
    // folder's file error.
    virtual Output& add_file(const std::string& name) = 0;
    // The file added last is written whole and checked: the folder may
    // close it.
    virtual void file_done() {}
};

// A work file in memory.
class MemoryWorkFile : public WorkFile {
public:
    explicit MemoryWorkFile(std::string name) : name_(std::move(name)) {}
    ByteSink& sink() override { return sink_; }
    ByteSource& written() override;
    const std::vector<std::uint8_t>& bytes() const { return sink_.bytes; }

private:
    std::string name_;
    VectorSink sink_;
    MemorySource source_{{}, {}};
};

// Both work files in memory, under the names the command line gives them.
class MemoryStaging : public Staging {
public:
    MemoryWorkFile& picture() override { return picture_; }
    MemoryWorkFile& payload() override { return payload_; }

private:
    MemoryWorkFile picture_{"DROVWORK.PGX"};
    MemoryWorkFile payload_{"DROVWORK.TMP"};
};

// An output in memory, `expected_size` bytes reserved.
class MemoryOutput : public Output {
public:
    explicit MemoryOutput(std::string name, std::size_t expected_size = 0);
    ByteSink& sink() override { return sink_; }
    ByteSource& written() override;
    std::vector<std::uint8_t>& bytes() { return sink_.bytes; }

private:
    std::string name_;
    VectorSink sink_;
    MemorySource source_{{}, {}};
};

// A folder in memory: its files in the order they were added.
class MemoryFolder : public Folder {
public:
    explicit MemoryFolder(std::string name) : name_(std::move(name)) {}
    Output& add_file(const std::string& name) override;
    struct File {
        File(std::string file_name, std::string path) : name(std::move(file_name)), output(std::move(path)) {}
        std::string name;
        MemoryOutput output;
    };
    const std::list<File>& files() const { return files_; }
    std::list<File>& files() { return files_; }

private:
    std::string name_;
    std::list<File> files_;
};

}  // namespace zozo::ops
