#pragma once

// Random access to the bytes of an image (a ROM file, a module file, a BMP)
// and the sequential sink an output image is written to. The format code
// reads and writes only through these; the command line backs them with
// files, the browser page and the tests with memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zozo {

// Bytes that can be read at any position. A read error throws the source's
// Failure::file; the end of the data is a short count, not an error.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // Copies up to `count` bytes from `pos`; fewer only where the data ends.
    virtual std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) = 0;
    // The name a "File I/O error" of this source carries.
    virtual const std::string& name() const = 0;
    // Writes `count` bytes from `pos` straight to `sink` when both are such
    // that this needs no copy through memory (two files); false when the
    // caller should copy. A source that ends early is its "File I/O error".
    virtual bool copy_range_to(class ImageSink& sink, std::uint64_t pos, std::uint64_t count) {
        (void)sink;
        (void)pos;
        (void)count;
        return false;
    }
};

// A source over bytes held elsewhere (kept by reference).
class MemoryImage : public ImageSource {
public:
    MemoryImage(std::span<const std::uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override;
    const std::string& name() const override { return name_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::string name_;
};

// Where an output image goes, front to back. A failed write throws the
// sink's Failure::file.
class ImageSink {
public:
    virtual ~ImageSink() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// A sink that appends to a byte vector.
class VectorImageSink : public ImageSink {
public:
    void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
    std::vector<std::uint8_t> data;
};

// Writes `count` copies of `value`.
void fill_sink(ImageSink& sink, std::uint8_t value, std::uint64_t count);

// What a read is for, so that one running past the end of the data can say
// so: "<label> at 0x<at> runs past the end of the file" (the label being, for
// example, "the control block").
struct ReadPart {
    const char* label = nullptr;
    std::uint64_t at = 0;
};

// The first `size` bytes of a source, read in blocks of 64 KiB that stay in
// memory while they are held. A chain walk that jumps around a large image,
// or a backward walk over descriptors, then costs no more than one pass over
// the file. Every access past `size`, or to bytes the source no longer
// yields, is the source's "File I/O error".
class ImageReader {
public:
    static constexpr std::uint32_t block_size = 1u << 16;

    ImageReader(ImageSource& source, std::uint32_t size);

    std::uint32_t size() const { return size_; }
    const std::string& name() const { return source_.name(); }

    // Copies `count` bytes at `pos`. Bytes past the size are the source's
    // "File I/O error", with a detail line naming `part` when it is given.
    void read(std::uint64_t pos, std::uint8_t* dest, std::size_t count, ReadPart part = {});
    // Makes sure that the `count` bytes at `pos` can be read.
    void require(std::uint64_t pos, std::uint64_t count, ReadPart part = {});

    // The bytes of block `index` (index * block_size on, at most block_size
    // of them, none past the size); the block is read when it is not held.
    const std::uint8_t* block(std::uint32_t index, std::uint32_t& length);
    // Gives a block's memory back; a later access reads it again.
    void release(std::uint32_t index);
    std::uint32_t block_count() const { return static_cast<std::uint32_t>(blocks_.size()); }

    // Like read(), but blocks that are not held are read without being kept:
    // for passes over a whole image.
    void read_through(std::uint64_t pos, std::uint8_t* dest, std::size_t count);

    // Writes `count` bytes from `pos` to `sink`. Blocks that are held are
    // used; the others are read through without being kept.
    void copy_to(ImageSink& sink, std::uint64_t pos, std::uint64_t count);

    [[noreturn]] void fail() const;
    // The failure of a read past the size, naming what was being read.
    [[noreturn]] void fail_past_end(ReadPart part) const;

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t length = 0;
    };

    Block& load(std::uint32_t index);
    std::uint32_t block_length(std::uint32_t index) const;

    ImageSource& source_;
    std::uint32_t size_;
    std::vector<Block> blocks_;
};

}  // namespace zozo
