#pragma once

// Shared pieces of the ROM module tests: images opened as
// streams, and the outcome of a lookup.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "platform/console.hpp"
#include "platform/stream.hpp"
#include "rom/module_chain.hpp"
#include "support/console_capture.hpp"
#include "support/process.hpp"

namespace zozo::test {

// What a lookup ended with: the module found, or the failure.
struct LookupOutcome {
    std::optional<rom::ModuleLookup> found;
    std::string message;  // empty on success
    int code = 0;
    std::string file;     // the file a "File I/O error" names
};

// Writes `image` as "rom.bin" into `dir` and runs find_module on it.
inline LookupOutcome lookup(const TempDir& dir, const std::vector<std::uint8_t>& image, rom::ModuleKind kind,
                            std::optional<std::uint32_t> mask = std::nullopt, bool verbose = false,
                            ConsoleCapture* capture = nullptr) {
    write_file(dir / "rom.bin", image);
    platform::Stream stream;
    LookupOutcome outcome;
    if (!stream.open_read((dir / "rom.bin").string(), "rom.bin")) {
        outcome.message = "test: cannot open rom.bin";
        return outcome;
    }
    const auto size = static_cast<std::uint32_t>(image.size());
    const std::uint32_t address_mask = mask.value_or((size & 0xFFFF0000u) - 1u);
    ConsoleCapture own;
    ConsoleCapture& cap = capture ? *capture : own;
    try {
        outcome.found = rom::find_module(stream, size, address_mask, kind, cap.console(), verbose);
    } catch (const Failure& f) {
        outcome.message = f.message();
        outcome.code = static_cast<int>(f.code());
        if (f.has_file()) outcome.file = f.file_name();
    }
    return outcome;
}

}  // namespace zozo::test
