#pragma once

// An image in memory that the code under test reads as a file.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/image_reader.hpp"

namespace zozo::test {

// An image in memory, read as the file `name` of `size` bytes (by default
// its own length).
class ImageFile {
public:
    ImageFile(std::vector<std::uint8_t> bytes, const std::string& name = "rom.bin",
              std::optional<std::uint32_t> size = std::nullopt)
        : bytes_(std::move(bytes)),
          source_(bytes_, name),
          reader_(source_, size.value_or(static_cast<std::uint32_t>(bytes_.size()))) {}
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ImageReader& reader() { return reader_; }
    std::uint32_t size() const { return reader_.size(); }
    const std::string& name() const { return source_.name(); }

private:
    std::vector<std::uint8_t> bytes_;
    MemorySource source_;
    ImageReader reader_;
};

}  // namespace zozo::test
