// lh5_bench [-r REPS] [--decode] FILE...
// Compresses each file in memory REPS times (default 5) and prints
// "<file> <bytes> <compressed bytes> <MB/s>", the best of the repetitions
// (MB = 1,000,000 bytes; the compressed size is the whole payload).
// With --decode the file is compressed once, untimed, and decoding that
// payload is timed instead; MB/s are then of decoded output.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lh5/compress.hpp"
#include "lh5/decoder.hpp"

namespace {

// The stream buffer iterators take the bytes unformatted, so whitespace survives. A file that
// cannot be opened leaves `out` as it was; an empty file succeeds with no bytes.
bool read_whole_file(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 5;
    bool decode = false;
    int first = 1;
    for (;;) {
        // The options may come in either order and repeat, the last -r winning; the first argument
        // that is neither ends them. A trailing -r with nothing after it is taken as a file name.
        if (first + 1 < argc && std::strcmp(argv[first], "-r") == 0) {
            // atoi gives 0 for text that is no number, which the check of reps below turns into
            // the usage message.
            reps = std::atoi(argv[first + 1]);
            first += 2;
        } else if (first < argc && std::strcmp(argv[first], "--decode") == 0) {
            decode = true;
            ++first;
        } else {
            break;
        }
    }
    if (first >= argc || reps < 1) {
        std::fprintf(stderr, "usage: lh5_bench [-r REPS] [--decode] FILE...\n");
        return 1;
    }
    int status = 0;
    zozo::VectorSink sink;
    zozo::lh5::Compressor compressor;
    for (int a = first; a < argc; ++a) {
        std::vector<std::uint8_t> data;
        if (!read_whole_file(argv[a], data)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[a]);
            status = 1;
            continue;
        }
        // Room is set aside before the clock starts, so that growing the buffer is not timed while
        // the payload fits: 1,000,000 bytes of input reserve 1,125,064.
        sink.bytes.reserve(data.size() + data.size() / 8 + 64);
        double best = 1e300;
        try {
            for (int r = 0; r < (decode ? 1 : reps); ++r) {
                sink.bytes.clear();
                zozo::MemorySource source(data, "data");
                const auto start = std::chrono::steady_clock::now();
                compressor.compress(source, sink);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                if (took.count() < best) best = took.count();
            }
            if (decode) {
                // Drops the time of the compression, so that only decoding counts.
                best = 1e300;
                for (int r = 0; r < reps; ++r) {
                    const auto start = std::chrono::steady_clock::now();
                    const std::vector<std::uint8_t> out = zozo::lh5::decode_payload(sink.bytes);
                    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                    if (took.count() < best) best = took.count();
                    // Compared after the clock has stopped. Wrong output ends the run at once,
                    // whereas an unreadable file only sets the exit status and lets the others go
                    // on.
                    if (out != data) {
                        std::fprintf(stderr, "%s: decodes to other bytes\n", argv[a]);
                        return 1;
                    }
                }
            }
        } catch (const zozo::lh5::DecodeError& e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.what());
            return 1;
        } catch (const zozo::lh5::CompressorError& e) {
            std::fprintf(stderr, "%s: %s\n", argv[a], e.message().c_str());
            return 1;
        }
        // 2,000,000 bytes in 0.5 s give 4.00; a measured time of zero prints 0.00 instead of
        // dividing by it.
        std::printf("%s %zu %zu %.2f\n", argv[a], data.size(), sink.bytes.size(),
                    best > 0 ? static_cast<double>(data.size()) / 1e6 / best : 0.0);
    }
    return status;
}
