// The real binary under address-space limits (as `ulimit -v` sets them), from
// below the limit at which it can start at all up to above the one at which
// each function succeeds: every run either succeeds with the right image or
// ends with "Memory allocation error" and exit code 3 and leaves nothing
// behind; never an abort, never "terminate called". Below a threshold the
// program loader itself cannot map the binary's libraries; such a run never
// starts and creates nothing either.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "cli/supervised_process.hpp"
#include "support/json_check.hpp"
#include "support/process.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define ZOZO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOZO_ADDRESS_SANITIZER 1
#endif
#endif

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr rlim_t kib = 1024;

ChildResult run_limited(const std::vector<std::string>& args, const fs::path& dir, rlim_t limit) {
    ChildOptions options;
    options.address_space_limit = limit;
    return run_supervised(args, dir, options);
}

// The smallest limit, in steps of `step`, at which `ok` holds for a run; the
// runs are assumed to need more memory the smaller the limit.
template <class Ok>
rlim_t threshold(rlim_t low, rlim_t high, rlim_t step, Ok ok) {
    while (high - low > step) {
        const rlim_t mid = (low + high) / 2 / step * step;
        if (ok(mid)) high = mid;
        else low = mid;
    }
    return high;
}

TEST(FaultMemory, EveryLimitGivesTheImageOrTheMemoryErrorAndNothingLeft) {
#ifdef ZOZO_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    TempDir dir;
    Bytes rom = module_image();
    put_usercode_area(rom, 0x30000, 0x8000, {});
    write_file(dir / "rom.bin", rom);
    write_file(dir / "logo.bmp", striped_bmp());
    Bytes vga = few_valued_bytes(0x6000, 3);
    vga[0] = 0x55, vga[1] = 0xAA;  // a VGA BIOS starts with the option ROM signature
    write_file(dir / "vga.bin", vga);
    const std::vector<std::string> inputs = dir.entries();

    struct Function {
        const char* name;
        std::vector<std::string> args;
        bool writes;
    } functions[] = {
        {"DARK", {"DARK", "rom.bin", "out.rom", "-n"}, true},
        {"LOGO", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-n", "-b"}, true},
        {"VGA", {"VGA", "rom.bin", "vga.bin", "out.rom", "-n"}, true},
        {"USER list", {"USER", "rom.bin", "-n"}, false},
        {"USER add", {"USER", "rom.bin", "vga.bin", "out.rom", "-etyp1", "-n"}, true},
        {"LOGO --json", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "--json"}, true},
    };

    // Where the loader can map the binary, and where its shortest run succeeds.
    const rlim_t loads = threshold(256 * kib, 256 * 1024 * kib, 16 * kib, [&](rlim_t limit) {
        return run_limited({"--version"}, dir.path(), limit).exit_code != 127;
    });
    const rlim_t starts = threshold(loads - 16 * kib, 256 * 1024 * kib, 16 * kib, [&](rlim_t limit) {
        return run_limited({"--version"}, dir.path(), limit).exit_code == 0;
    });
    std::printf("[ figures  ] the loader maps the binary from %lu KiB of address space, --version succeeds from "
                "%lu KiB\n",
                static_cast<unsigned long>(loads / kib), static_cast<unsigned long>(starts / kib));

    for (const Function& f : functions) {
        SCOPED_TRACE(f.name);
        const ChildResult alone = run_supervised(f.args, dir.path());
        ASSERT_EQ(alone.exit_code, 0) << alone.out;
        const Bytes image = f.writes ? read_file(dir / "out.rom") : Bytes{};
        fs::remove(dir / "out.rom");
        const rlim_t succeeds = threshold(starts, 256 * 1024 * kib, 16 * kib, [&](rlim_t limit) {
            const bool ok = run_limited(f.args, dir.path(), limit).exit_code == 0;
            fs::remove(dir / "out.rom");
            return ok;
        });

        std::map<int, int> outcomes;
        const rlim_t step = 8 * kib;
        const rlim_t from = loads - 128 * kib;
        for (rlim_t limit = from; limit <= succeeds + 256 * kib; limit += step) {
            SCOPED_TRACE(std::to_string(limit / kib) + " KiB");
            const ChildResult r = run_limited(f.args, dir.path(), limit);
            ++outcomes[r.exit_code];
            EXPECT_EQ(r.signal, 0) << "ended by a signal";
            EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
            std::vector<std::string> expected = inputs;
            switch (r.exit_code) {
            case 0:
                EXPECT_EQ(r.out, alone.out);
                if (f.writes) {
                    EXPECT_EQ(read_file(dir / "out.rom"), image);
                    expected.push_back("out.rom");
                    std::sort(expected.begin(), expected.end());
                }
                break;
            case 3:
                if (f.args.back() == "--json") {
                    // The document of the failure, whatever the run had got to.
                    const Json document = json_document(ProcessResult{r.exit_code, r.signal, r.out, r.err});
                    EXPECT_EQ(document["error"]["message"], "Memory allocation error") << r.out;
                    EXPECT_EQ(document["error"]["exit_code"], 3) << r.out;
                } else {
                    EXPECT_TRUE(r.out.ends_with(error_line("Memory allocation error"))) << r.out;
                }
                break;
            case 127:  // the loader could not map the libraries: no run at all
                EXPECT_LT(limit, succeeds);
                EXPECT_EQ(r.out, "");
                break;
            default:
                ADD_FAILURE() << "exit code " << r.exit_code << "\n" << r.out << r.err;
            }
            EXPECT_EQ(dir.entries(), expected) << "files left";
            fs::remove(dir / "out.rom");
        }
        EXPECT_GT(outcomes[3], 0) << "no limit reached the memory error";
        EXPECT_GT(outcomes[0], 0);
        EXPECT_GT(outcomes[127], 0) << "the sweep does not start where the binary cannot be loaded";
        std::printf("[ figures  ] %-9s succeeds from %lu KiB; %lu..%lu KiB in 8 KiB steps: %d succeeded, %d memory "
                    "errors, %d never started\n",
                    f.name, static_cast<unsigned long>(succeeds / kib),
                    static_cast<unsigned long>(from / kib),
                    static_cast<unsigned long>((succeeds + 256 * kib) / kib), outcomes[0], outcomes[3],
                    outcomes[127]);
    }
}

}  // namespace
}  // namespace zozo::test
