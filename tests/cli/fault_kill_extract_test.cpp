// The real binary ended by a signal while EXTRACT fills its folder: once the
// temporary folder exists, with a tenth, half and all of its files written
// (before it is put in place). SIGKILL, and every signal whose default
// action ends the process. Afterwards the folder's name holds nothing or the
// complete folder, never a part of one, and the ROM is unchanged; after any
// signal but SIGKILL the run's clean-up has removed the temporary folder with
// its files and the process has ended by that signal. A signal ignored from
// the start stays ignored.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/supervised_process.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t module_count = 60;
constexpr std::uint32_t module_size = 1u << 20;

// 64 MiB: a chain of 60 stored modules of 1 MiB each, so that EXTRACT
// writes 61 files.
Bytes make_image() {
    RomPlan plan;
    plan.size = 64u << 20;
    plan.fill = 0x00;
    plan.control_block = plan.size - 0x10000;
    for (std::uint32_t i = 0; i < module_count; ++i) {
        ModulePlan m;
        m.offset = 0x1000 + i * (module_size + 0x1000);
        m.id = static_cast<std::uint16_t>(0x4100 + i);
        m.method = 0;
        m.expanded = module_size;
        m.footprint = module_size;
        m.payload = random_bytes(module_size, i);
        plan.modules.push_back(std::move(m));
    }
    return make_rom(plan);
}

enum class Moment { FolderMade, Tenth, Half, AllFiles };

const char* name_of(Moment m) {
    switch (m) {
    case Moment::FolderMade: return "once the temporary folder exists";
    case Moment::Tenth: return "with a tenth of the files written";
    case Moment::Half: return "with half of the files written";
    case Moment::AllFiles: return "with every file written";
    }
    return "?";
}

// The files in the temporary folder beside "out", if there is one.
std::optional<std::size_t> files_in_temporary(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.path().filename().string().rfind("out.", 0) != 0) continue;
        std::size_t n = 0;
        for (const auto& f : fs::directory_iterator(e.path(), ec)) {
            (void)f;
            ++n;
        }
        return n;
    }
    return std::nullopt;
}

bool reached(Moment m, const std::optional<std::size_t>& files) {
    if (!files) return false;
    switch (m) {
    case Moment::FolderMade: return true;
    case Moment::Tenth: return *files >= module_count / 10;
    case Moment::Half: return *files >= module_count / 2;
    case Moment::AllFiles: return *files >= module_count + 1;  // index.txt too
    }
    return false;
}

struct Signal {
    int number;
    const char* name;
};

const Signal signals[] = {{SIGKILL, "SIGKILL"}, {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"},
                          {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
                          {SIGUSR2, "SIGUSR2"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}};

// The files of a folder and their bytes.
std::map<std::string, Bytes> folder_files(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = read_file(e.path());
    return files;
}

TEST(FaultKill, ExtractLeavesNothingOrTheCompleteFolder) {
    const Bytes image = make_image();
    TempDir dir(memory_temp_base());
    write_file(dir / "rom.bin", image);
    const std::vector<std::string> args = {"EXTRACT", "rom.bin", "out", "-s"};

    // A run left alone gives the complete folder.
    const ChildResult alone = run_supervised(args, dir.path());
    ASSERT_EQ(alone.exit_code, 0) << alone.out << alone.err;
    const std::map<std::string, Bytes> expected = folder_files(dir / "out");
    ASSERT_EQ(expected.size(), module_count + 1);
    fs::remove_all(dir / "out");

    struct Shot {
        Signal signal;
        Moment moment;
        bool ignored = false;
    };
    std::vector<Shot> shots;
    for (const Signal& sig : signals) {
        const bool every_moment = sig.number == SIGKILL || sig.number == SIGTERM;
        for (const Moment m : {Moment::FolderMade, Moment::Tenth, Moment::Half, Moment::AllFiles})
            if (every_moment || m == Moment::Half) shots.push_back({sig, m});
    }
    shots.push_back({{SIGHUP, "SIGHUP"}, Moment::Half, true});

    int partial_hits = 0;
    for (const Shot& shot : shots) {
        const int sig = shot.signal.number;
        SCOPED_TRACE(std::string(shot.signal.name) + (shot.ignored ? " (ignored) " : " ") + name_of(shot.moment));
        ChildOptions options;
        if (shot.ignored) options.ignored_signals = {sig};
        SupervisedChild child(args, dir.path(), options);
        std::optional<std::size_t> files_at_signal;
        child.send_when(sig, [&] {
            const auto files = files_in_temporary(dir.path());
            if (reached(shot.moment, files)) files_at_signal = files;
            return files_at_signal.has_value();
        });
        const ChildResult r = child.wait();
        ASSERT_FALSE(r.timed_out);
        if (shot.ignored) {
            EXPECT_EQ(r.exit_code, 0) << r.signal << r.out;
        } else {
            // Ended by that same signal, or finished before it arrived.
            EXPECT_TRUE(r.signal == sig || r.exit_code == 0) << r.signal << " " << r.exit_code << r.out;
            if (files_at_signal && r.signal == sig) ++partial_hits;
        }
        // A signal that arrives once the folder is in place leaves it there.
        if (fs::exists(dir / "out")) {
            EXPECT_TRUE(folder_files(dir / "out") == expected) << "the folder is not complete";
        } else {
            EXPECT_FALSE(shot.ignored) << "the run did not go on";
        }
        EXPECT_TRUE(read_file(dir / "rom.bin") == image) << "ROM changed";

        // What the run left beside its input.
        for (const std::string& name : dir.entries()) {
            if (name == "rom.bin" || name == "out") continue;
            EXPECT_TRUE(sig == SIGKILL && name.rfind("out.", 0) == 0) << "left behind: " << name;
            fs::remove_all(dir / name);
        }
        fs::remove_all(dir / "out");
    }
    // Most signals arrive while the folder is being filled.
    EXPECT_GT(partial_hits, static_cast<int>(shots.size()) / 2);
    std::printf("[ figures  ] %zu runs signalled, %d while the folder was being filled\n", shots.size(), partial_hits);
}

}  // namespace
}  // namespace zozo::test
