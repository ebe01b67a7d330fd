// WebAssembly entry point of the browser page: binds the core's byte-buffer
// functions to JavaScript with embind. Byte buffers cross the boundary as
// Uint8Array copies, so no JavaScript view ever points into the wasm heap
// after a call returns (the heap may grow and move).

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <vector>

#include "core/failure.hpp"
#include "lh5/compress.hpp"

namespace {

using emscripten::val;

// Copies a JavaScript Uint8Array (or any array-like of bytes) into a vector.
std::vector<std::uint8_t> bytes_from(const val& array) {
    std::vector<std::uint8_t> bytes(array["length"].as<std::size_t>());
    if (!bytes.empty()) val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

// A new Uint8Array holding a copy of the bytes.
val bytes_to_js(const std::vector<std::uint8_t>& bytes) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// The compressed payload of `data` as a module stores it: the uncompressed
// length (4 bytes, little-endian), the -lh5- bit stream, then one 0x00 byte.
// Returns { ok: true, payload } or { ok: false, messages } with the
// compressor's own error text.
val lh5_compress(const val& data) {
    const std::vector<std::uint8_t> input = bytes_from(data);
    val result = val::object();
    try {
        zozo::lh5::MemorySource source(input);
        zozo::lh5::VectorSink sink;
        zozo::lh5::compress_payload(source, sink);
        result.set("ok", true);
        result.set("payload", bytes_to_js(sink.bytes));
    } catch (const zozo::CompressorError& error) {
        result.set("ok", false);
        result.set("messages", error.message());
    }
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(zozo) {
    emscripten::function("lh5Compress", &lh5_compress);
}
