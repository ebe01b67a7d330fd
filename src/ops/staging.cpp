#include "ops/staging.hpp"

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

}  // namespace zozo::ops
