// Compresses a file with the LH5 encoder and writes the payload's stream as
// the one member of a level-0 LZH archive, for running other -lh5- decoders
// on exactly the stream ours decodes:
//
//   lzh_wrap <file> <archive.lzh>

#include <cstdio>
#include <exception>
#include <vector>

#include "lh5/compress.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lzh_wrap <file> <archive.lzh>\n");
        return 1;
    }
    try {
        const std::vector<std::uint8_t> data = zozo::test::read_file(argv[1]);
        zozo::MemorySource source(data, "data");
        zozo::VectorSink sink;
        zozo::lh5::Compressor().compress(source, sink);
        zozo::test::write_file(argv[2], zozo::test::make_lzh_archive_from_payload("DATA.BIN", data, sink.bytes));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lzh_wrap: %s\n", e.what());
        return 1;
    }
}
