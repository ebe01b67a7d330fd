#pragma once

// Shared pieces of the ROM module tests: lookups on images in memory, and
// their outcome.

#include <optional>
#include <string>
#include <vector>

#include "cli/listing.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "rom/address.hpp"
#include "rom/module_chain.hpp"
#include "support/console_capture.hpp"

namespace zozo::test {

// What a lookup ended with: the module found, or the failure.
struct LookupOutcome {
    std::optional<rom::ModuleLookup> found;
    std::string message;  // empty on success
    int code = 0;
    std::string file;     // the file a "File I/O error" names
};

// Runs find_module on `image`, read as the file "rom.bin"; with `verbose`
// the chosen module is listed as the run lists it.
inline LookupOutcome lookup(const std::vector<std::uint8_t>& image, rom::ModuleKind kind,
                            std::optional<std::uint32_t> mask = std::nullopt, bool verbose = false,
                            ConsoleCapture* capture = nullptr) {
    MemorySource source(image, "rom.bin");
    const auto size = static_cast<std::uint32_t>(image.size());
    ImageReader reader(source, size);
    LookupOutcome outcome;
    ConsoleCapture own;
    ConsoleCapture& cap = capture ? *capture : own;
    try {
        outcome.found = rom::find_module(reader, mask.value_or(rom::address_mask_for(size)), kind);
        if (verbose) {
            cli::print_module_heading(cap.console());
            cli::print_module_line(cap.console(), "Old:", outcome.found->current_header);
        }
    } catch (const zozo::Error&) {
        const test::Failure f = test::current_failure();
        outcome.message = f.message();
        outcome.code = static_cast<int>(f.code());
        if (f.has_file()) outcome.file = f.file_name();
    }
    return outcome;
}

}  // namespace zozo::test
