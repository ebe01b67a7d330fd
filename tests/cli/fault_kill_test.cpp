// The real binary ended by a signal at several moments of a DARK, a USER add
// and a LOGO run on a 64 MiB image: once its unfinished output exists, with
// 5 %, 50 % and 95 % of it written, and once all of it is written (while it
// is synced and renamed). SIGKILL, and every signal whose default action ends
// the process: SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
// SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU. Afterwards the output path holds
// nothing (or the earlier file) or the complete image, never a part of one,
// and the inputs are unchanged. After any signal but SIGKILL the run's own
// clean-up has removed its unfinished output and its work files and the
// process has ended by that signal; after SIGKILL nothing can, and those are
// the only files it may leave. A signal ignored from the start stays ignored.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/supervised_process.hpp"
#include "fuzz/reference_model.hpp"
#include "logo/blank_logo.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t image_size = 64u << 20;
constexpr std::uint32_t logo_pos = 0x100000;
constexpr std::uint32_t area_pos = 48u << 20;

// 64 MiB: a logo module at 1 MiB, a usercode area at 48 MiB, the control
// block near the end and patterned bytes everywhere else.
Bytes make_large_image() {
    RomPlan plan;
    plan.size = image_size;
    plan.fill = 0x00;
    plan.control_block = image_size - 0x10000;
    ModulePlan logo;
    logo.offset = logo_pos;
    logo.id = 0x4C00;
    logo.footprint = 0x10000;
    logo.expanded = 153618;
    logo.payload = Bytes(0x800, 0x11);
    plan.modules = {logo};
    Bytes image = make_rom(plan);
    std::uint32_t x = 1;
    for (std::uint32_t i = 0x200000; i < area_pos; ++i) {
        x = x * 1664525u + 1013904223u;
        image[i] = static_cast<std::uint8_t>((x >> 24) & 0x7F);  // the scans below confirm no earlier structure
    }
    put_usercode_area(image, area_pos, 0x200000, {});
    return image;
}

enum class Moment { OutputCreated, Written5, Written50, Written95, WrittenAll };

const char* name_of(Moment m) {
    switch (m) {
    case Moment::OutputCreated: return "once the unfinished output exists";
    case Moment::Written5: return "at 5%";
    case Moment::Written50: return "at 50%";
    case Moment::Written95: return "at 95%";
    case Moment::WrittenAll: return "with all of it written";
    }
    return "?";
}

// The unfinished output beside "out.rom" and its size, if there is one.
std::optional<std::uintmax_t> unfinished_output_size(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("out.rom.", 0) != 0) continue;
        struct stat st{};
        if (::stat(e.path().c_str(), &st) == 0) return static_cast<std::uintmax_t>(st.st_size);
    }
    return std::nullopt;
}

bool reached(Moment m, const std::optional<std::uintmax_t>& size) {
    if (!size) return false;
    const double full = image_size;
    switch (m) {
    case Moment::OutputCreated: return true;
    case Moment::Written5: return *size >= 0.05 * full;
    case Moment::Written50: return *size >= 0.50 * full;
    case Moment::Written95: return *size >= 0.95 * full;
    case Moment::WrittenAll: return *size >= full;
    default: return false;
    }
}

struct Function {
    const char* name;
    std::vector<std::string> args;
    Bytes expected;  // the complete output; empty: the output of a run left alone
};

struct Signal {
    int number;
    const char* name;
};

const Signal signals[] = {{SIGKILL, "SIGKILL"}, {SIGHUP, "SIGHUP"},       {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"},
                          {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"},     {SIGALRM, "SIGALRM"}, {SIGUSR1, "SIGUSR1"},
                          {SIGUSR2, "SIGUSR2"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGXCPU, "SIGXCPU"}};

// One signalled run: the signal, when it is sent, and whether an earlier
// output stands at the output path. `ignored`: the signal is ignored from the
// start, so the run goes on and must end as if nothing had been sent.
struct Shot {
    Signal signal;
    Moment moment;
    bool with_earlier = false;
    bool ignored = false;
};

// SIGKILL and SIGTERM at every moment, over nothing and over an earlier
// output; every other terminating signal at three moments; and one signal
// ignored from the start. LOGO, whose run also holds the PGX work file, gets
// every signal once, half way.
std::vector<Shot> shots_for(const Function& f) {
    std::vector<Shot> shots;
    const bool logo = std::string(f.name) == "LOGO";
    for (const Signal& sig : signals) {
        if (logo) {
            shots.push_back({sig, Moment::Written50});
            continue;
        }
        const bool every_moment = sig.number == SIGKILL || sig.number == SIGTERM;
        for (const Moment m : {Moment::OutputCreated, Moment::Written5, Moment::Written50, Moment::Written95,
                               Moment::WrittenAll}) {
            if (!every_moment && m != Moment::OutputCreated && m != Moment::Written50 && m != Moment::WrittenAll)
                continue;
            shots.push_back({sig, m});
            if (every_moment) shots.push_back({sig, m, true});
        }
    }
    shots.push_back({{SIGHUP, "SIGHUP"}, Moment::Written50, false, true});
    return shots;
}

TEST(FaultKill, OutputIsNothingTheEarlierFileOrCompleteNeverAPart) {
    const Bytes image = make_large_image();
    ASSERT_EQ(model::scan_area(image).area_start, area_pos);
    ASSERT_EQ(model::choose_module(image, 'L').pos, logo_pos);
    const Bytes module = random_bytes(1u << 20, 5);
    BmpPlan picture;
    picture.width = 640;
    picture.height = 480;
    picture.palette = vga_palette();
    for (int i = 0; i < 640 * 480; ++i) picture.pixels.push_back(static_cast<std::uint8_t>((i / 640 / 30 + i % 640 / 40) % 16));
    const Bytes bmp = make_bmp(picture);

    const Bytes dark(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());
    model::NewModule binary;
    binary.exec_type = 1;
    binary.id = {'K', 'I', 'L', 'L'};
    const model::AddResult added = model::add_module(image, module, binary);
    ASSERT_EQ(added.outcome, model::Outcome::Ok);
    const Function functions[] = {
        {"DARK", {"DARK", "rom.bin", "out.rom", "-s"}, model::replaced_module(image, logo_pos, logo::blank_logo_size, dark)},
        {"USER add", {"USER", "rom.bin", "module.bin", "out.rom", "-etyp1", "-idKILL", "-s"}, added.image},
        {"LOGO", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-s", "-b"}, {}},
    };
    const Bytes earlier(4096, 0xE5);
    const std::vector<std::string> inputs = {"rom.bin", "module.bin", "logo.bmp"};

    int runs = 0, partial_hits = 0, left_after_kill = 0;
    for (const Function& f : functions) {
        // In memory when the machine has it: every run writes and syncs 64 MiB.
        TempDir dir(memory_temp_base());
        write_file(dir / "rom.bin", image);
        write_file(dir / "module.bin", module);
        write_file(dir / "logo.bmp", bmp);

        // A run left alone gives the complete image.
        Bytes expected = f.expected;
        {
            const ChildResult r = run_supervised(f.args, dir.path());
            ASSERT_EQ(r.exit_code, 0) << f.name << r.out << r.err;
            const Bytes out = read_file(dir / "out.rom");
            if (expected.empty()) expected = out;
            ASSERT_TRUE(out == expected) << f.name << ": complete run";
            fs::remove(dir / "out.rom");
        }

        std::map<int, int> hits;
        for (const Shot& shot : shots_for(f)) {
            const int sig = shot.signal.number;
            SCOPED_TRACE(std::string(f.name) + ", " + shot.signal.name + (shot.ignored ? " (ignored) " : " ") +
                         name_of(shot.moment) + (shot.with_earlier ? ", over an earlier output" : ""));
            if (shot.with_earlier) write_file(dir / "out.rom", earlier);
            ++runs;

            ChildOptions options;
            if (shot.ignored) options.ignored_signals = {sig};
            SupervisedChild child(f.args, dir.path(), options);
            std::optional<std::uintmax_t> size_at_signal;
            child.send_when(sig, [&] {
                const auto size = unfinished_output_size(dir.path());
                if (reached(shot.moment, size)) size_at_signal = size;
                return size_at_signal.has_value();
            });
            const ChildResult r = child.wait();
            ASSERT_FALSE(r.timed_out);
            if (shot.ignored) {
                EXPECT_EQ(r.exit_code, 0) << r.signal << r.out;
                EXPECT_TRUE(read_file(dir / "out.rom") == expected) << "the run did not go on";
            } else {
                // Ended by that same signal, or finished before it arrived.
                EXPECT_TRUE(r.signal == sig || r.exit_code == 0) << r.signal << " " << r.exit_code << r.out;
                if (size_at_signal && *size_at_signal > 0 && *size_at_signal < image_size && r.signal == sig)
                    ++hits[sig];
            }

            if (fs::exists(dir / "out.rom")) {
                const Bytes out = read_file(dir / "out.rom");
                EXPECT_TRUE(out == expected || (shot.with_earlier && out == earlier))
                    << "output of " << out.size() << " bytes is neither complete nor the earlier file";
            }
            EXPECT_TRUE(read_file(dir / "rom.bin") == image) << "ROM changed";
            EXPECT_TRUE(read_file(dir / "module.bin") == module) << "module changed";
            EXPECT_TRUE(read_file(dir / "logo.bmp") == bmp) << "BMP changed";

            // What the run left beside its inputs.
            for (const std::string& name : dir.entries()) {
                if (name == "out.rom" || std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
                const bool work_or_unfinished =
                    name.rfind("out.rom.", 0) == 0 || name == "DROVWORK.TMP" || name == "DROVWORK.PGX";
                EXPECT_TRUE(sig == SIGKILL && work_or_unfinished) << "left behind: " << name;
                if (sig == SIGKILL) ++left_after_kill;
                fs::remove(dir / name);
            }
            fs::remove(dir / "out.rom");
        }
        // DARK and USER add write 64 MiB: every signal must have caught at
        // least one of their runs half way.
        if (std::string(f.name) != "LOGO") {
            for (const Signal& sig : signals)
                EXPECT_GT(hits[sig.number], 0) << f.name << ": " << sig.name << " never arrived while the output was partly written";
        }
        for (const auto& [sig, n] : hits) partial_hits += n;
    }
    RecordProperty("runs", runs);
    RecordProperty("signals_while_partly_written", partial_hits);
    RecordProperty("files_left_after_sigkill", left_after_kill);
    std::printf("[ figures  ] %d runs signalled, %d while the output was partly written, "
                "%d files left by SIGKILL (unfinished output, work files)\n",
                runs, partial_hits, left_after_kill);
}

}  // namespace
}  // namespace zozo::test
