#include "ops/staging.hpp"

#include "core/error.hpp"

namespace zozo::ops {

ByteSource& MemoryWorkFile::written() {
    source_ = MemorySource(sink_.bytes, name_);
    return source_;
}

MemoryOutput::MemoryOutput(std::string name, std::size_t expected_size) : name_(std::move(name)) {
    sink_.bytes.reserve(expected_size);
}

ByteSource& MemoryOutput::written() {
    source_ = MemorySource(sink_.bytes, name_);
    return source_;
}

Output& MemoryFolder::add_file(const std::string& name) {
    const std::string path = name_ + "/" + name;
    for (const File& file : files_)
        if (file.name == name) throw FileError(path, "File exists");
    return files_.emplace_back(name, path).output;
}

}  // namespace zozo::ops
