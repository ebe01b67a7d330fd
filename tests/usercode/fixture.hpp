#pragma once

// Shared pieces of the usercode tests: images in memory, pattern bytes, scans
// and entries printed as a run prints them, failure checks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <optional>
#include <utility>

#include "ops/text.hpp"
#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "platform/console.hpp"
#include "support/console_capture.hpp"
#include "support/memory_image.hpp"
#include "support/process.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::test {

// `n` bytes that step by 7 from `seed`: every byte differs from its neighbours.
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return v;
}

// Scans the area and prints what a run prints: the USER listing with `list`,
// the verbose dumps with `verbose`. Returns the layout, or throws the
// failure that ended the walk once its lines are printed.
inline usercode::UsercodeLayout scan_listing(ImageReader& rom, bool list, bool verbose, ops::TextOut& out) {
    const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
    if (list || verbose) {
        const auto what = list && verbose ? ops::UsercodeListingKind::dumps_and_lines
                          : list          ? ops::UsercodeListingKind::lines
                                          : ops::UsercodeListingKind::dumps;
        ops::print_usercode_area(out, area, what);
    }
    return area.layout_or_throw();
}

// Prepares the new descriptor as a run does, printing the values and the
// descriptor with `verbose`; `options` gets the defaults filled in.
inline usercode::UsercodeEntry prepare_entry(const usercode::UsercodeLayout& layout, usercode::UsercodeOptions& options,
                                             ImageReader& module, bool verbose, ops::TextOut& out) {
    const usercode::PreparedEntry prepared = usercode::prepare_usercode_entry(layout, options, module);
    options = prepared.options;
    if (verbose) {
        ops::print_usercode_values(out, prepared);
        ops::print_usercode_dump(out, prepared.entry);
    }
    return prepared.entry;
}

// Runs `action`, which must fail with `message` and `code` (and `detail`,
// when given); returns the failure's file name (empty when it names none).
inline std::string expect_failure(const std::function<void()>& action, const std::string& message, ExitCode code,
                                  const std::optional<std::string>& detail = std::nullopt) {
    try {
        action();
    } catch (const zozo::Error&) {
        const test::Failure f = test::current_failure();
        EXPECT_EQ(f.message(), message);
        EXPECT_EQ(static_cast<int>(f.code()), static_cast<int>(code));
        if (detail) {
            EXPECT_EQ(f.detail(), *detail);
        }
        return f.has_file() ? f.file_name() : std::string();
    }
    ADD_FAILURE() << "expected failure \"" << message << "\"";
    return {};
}

// Equal images; a difference is reported by its first offset, not as a dump.
inline void expect_same_bytes(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    EXPECT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "first difference at offset 0x" << std::hex << i << ": 0x" << int{got[i]}
                          << " instead of 0x" << int{want[i]};
            return;
        }
    }
}

}  // namespace zozo::test
