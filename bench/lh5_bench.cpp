// lh5_bench [-r REPS] FILE...
// Compresses each file in memory REPS times (default 5) and prints
// "<file> <bytes> <compressed bytes> <MB/s>", the best of the repetitions
// (MB = 1,000,000 bytes; the compressed size is the whole payload).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5/compress.hpp"

namespace {

bool read_whole_file(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 5;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-r") == 0) {
        reps = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc || reps < 1) {
        std::fprintf(stderr, "usage: lh5_bench [-r REPS] FILE...\n");
        return 1;
    }
    int status = 0;
    zozo::lh5::VectorSink sink;
    zozo::lh5::Compressor compressor;
    for (int a = first; a < argc; ++a) {
        std::vector<std::uint8_t> data;
        if (!read_whole_file(argv[a], data)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[a]);
            status = 1;
            continue;
        }
        sink.bytes.reserve(data.size() + data.size() / 8 + 64);
        double best = 1e300;
        try {
            for (int r = 0; r < reps; ++r) {
                sink.bytes.clear();
                zozo::lh5::MemorySource source(data);
                const auto start = std::chrono::steady_clock::now();
                compressor.compress(source, sink);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (took.count() < best) best = took.count();
            }
        } catch (const zozo::lh5::CompressorError& e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.message().c_str());
            return 1;
        } catch (const zozo::lh5::SinkError& e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.what());
            return 1;
        }
        std::printf("%s %zu %zu %.2f\n", argv[a], data.size(), sink.bytes.size(),
                    best > 0 ? static_cast<double>(data.size()) / 1e6 / best : 0.0);
    }
    return status;
}
