#include "ops/check.hpp"

#include "core/image_reader.hpp"
#include "ops/errors.hpp"
#include "ops/verify.hpp"

namespace zozo::ops {

void require_content(const ByteSource& input) {
    if (input.size() == 0) throw Error(ZeroLengthFile{});
}

ByteSource& read_back(Output& output, std::uint64_t expected_size) {
    ByteSource& written = output.written();
    require_image_size(written.size(), expected_size);
    output.start_sync();
    return written;
}

void write_checked(Output& output, const std::vector<std::uint8_t>& bytes) {
    output.sink().write(bytes.data(), bytes.size());
    ImageReader written(read_back(output, bytes.size()));
    MemorySource expected_file(bytes, "expected output");
    ImageReader expected(expected_file);
    require_same_bytes(expected, written, 0, bytes.size(), "the written file");
}

}  // namespace zozo::ops
