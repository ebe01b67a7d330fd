#pragma once

// The one family of byte sources and sinks. The format code reads and writes
// through these only; the command line backs them with its files, the
// browser page and the tests with memory.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zozo {

// An open system file as the platform layer hands it out (a descriptor or a
// handle). The layers between carry it without looking inside.
struct SystemFile {
    std::intptr_t handle = -1;
};

// Bytes that can be read at any position: a ROM image, a picture, a module
// file, a work file, an image read back after writing.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes it holds.
    virtual std::uint64_t size() const = 0;
    // Copies up to `count` bytes from `pos` and returns how many; 0 only at
    // or past the end. A read that fails throws the source's FileError.
    virtual std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) = 0;
    // The name a file error of this source carries.
    virtual const std::string& name() const = 0;
    // Throws the source's FileError when it no longer holds size() bytes: a
    // file that grew or shrank since its size was taken. Memory never does.
    virtual void check_size() const {}
    // The open system file behind the source, for a sink that copies from
    // file to file inside the system; none by default.
    virtual std::optional<SystemFile> system_file() const { return std::nullopt; }
};

// Where bytes go, front to back: an output image, a work file, the
// compressor's payload.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends `count` bytes; a write that fails throws the sink's FileError.
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Appends the `count` bytes of `source` at `pos` without taking them
    // through memory, where both ends allow it (file to file); false when the
    // caller has to copy them. A source that ends early is its FileError.
    virtual bool write_from(ByteSource& source, std::uint64_t pos, std::uint64_t count) {
        (void)source;
        (void)pos;
        (void)count;
        return false;
    }
};

// A source over bytes held elsewhere (kept by reference).
class MemorySource : public ByteSource {
public:
    MemorySource(std::span<const std::uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override;
    const std::string& name() const override { return name_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::string name_;
};

// A sink that appends to a byte vector.
class VectorSink : public ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t count) override;
    std::vector<std::uint8_t> bytes;
};

// Reads `count` bytes from `pos`, going on after short reads; returns how
// many arrived (fewer only where the source ends).
std::size_t read_fully(ByteSource& source, std::uint64_t pos, std::uint8_t* dest, std::size_t count);

// Writes `count` copies of `value`.
void fill_sink(ByteSink& sink, std::uint8_t value, std::uint64_t count);

}  // namespace zozo
