#pragma once

// Shared pieces of the ROM module tests: a chain of three modules, lookups
// on images in memory, and their outcome.

#include <optional>
#include <string>
#include <vector>

#include "ops/text.hpp"
#include "core/image_reader.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "support/console_capture.hpp"
#include "support/failure.hpp"
#include "support/lh5_payload.hpp"
#include "support/rom_image.hpp"

namespace zozo::test {

// Letters from a fixed sequence: data that compresses to a payload of some length.
inline std::vector<std::uint8_t> text(std::size_t n) {
    std::vector<std::uint8_t> b(n);
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>('a' + (x >> 16) % 16);
    }
    return b;
}

// A 256 KiB image, control block at 0x3E000, with a chain of three modules:
// stored at 0x1000, logo (LH5) at 0x2000, VGA BIOS (LH5) at 0x8000.
inline RomPlan three_modules() {
    RomPlan plan;
    plan.size = 0x40000;
    plan.control_block = 0x3E000;
    const std::vector<std::uint8_t> data = text(3000);
    plan.modules = {
        ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x200, .footprint = 0x200,
                   .payload = std::vector<std::uint8_t>(0x200, 0x11)},
        ModulePlan{.offset = 0x2000, .id = 0x4C00, .method = 5, .expanded = 3000, .footprint = 0x1000,
                   .payload = lh5_payload(data)},
        ModulePlan{.offset = 0x8000, .id = 0x5200, .method = 5, .expanded = 3000, .footprint = 0x8000,
                   .payload = lh5_payload(data)},
    };
    return plan;
}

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
        outcome.found = rom::find_module(rom::Image(reader, mask.value_or(rom::address_mask_for(size))), kind);
        if (verbose) {
            ops::print_module_heading(cap.text_out());
            ops::print_module_line(cap.text_out(), "Old:", outcome.found->current_header);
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
