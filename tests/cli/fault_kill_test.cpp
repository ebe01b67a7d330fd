// The real binary killed (SIGKILL) or terminated (SIGTERM, once SIGINT) at
// several moments of a DARK and a USER add run on a 64 MiB image: once its
// unfinished output exists, with 5 %, 50 % and 95 % of it written, and once
// all of it is written (while it is synced and renamed). Afterwards the
// output path holds nothing (or the earlier file) or the complete image,
// never a part of one, and the inputs are unchanged. After SIGTERM or SIGINT
// the run's own clean-up has removed its unfinished output and its work
// files; after SIGKILL nothing can, and those are the only files it may leave.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "cli/supervised_process.hpp"
#include "fuzz/reference_model.hpp"
#include "rom/module_replace.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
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

// A run directory in memory when the machine has /dev/shm: every run writes
// and syncs 64 MiB, which on a disk costs far more than the run itself.
class RunDir {
public:
    RunDir() {
        std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
        std::string pattern = base + "/zozo-kill-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~RunDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    fs::path path_;
};

struct Function {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> inputs;
    Bytes expected;  // the complete output
};

TEST(FaultKill, OutputIsNothingTheEarlierFileOrCompleteNeverAPart) {
    const Bytes image = make_large_image();
    ASSERT_EQ(model::scan_area(image).area_start, area_pos);
    ASSERT_EQ(model::choose_module(image, 'L').pos, logo_pos);
    Bytes module(1u << 20);
    std::mt19937 rng(5);
    for (auto& b : module) b = static_cast<std::uint8_t>(rng());

    const Bytes dark(rom::dark_payload.begin(), rom::dark_payload.end());
    model::NewModule binary;
    binary.exec_type = 1;
    binary.id = {'K', 'I', 'L', 'L'};
    const model::AddResult added = model::add_module(image, module, binary);
    ASSERT_EQ(added.outcome, model::Outcome::Ok);
    const Function functions[] = {
        {"DARK", {"DARK", "rom.bin", "out.rom", "-s"}, {"rom.bin"},
         model::replaced_module(image, logo_pos, rom::dark_expanded_size, dark)},
        {"USER add", {"USER", "rom.bin", "module.bin", "out.rom", "-etyp1", "-idKILL", "-s"}, {"rom.bin", "module.bin"},
         added.image},
    };
    const Bytes earlier(4096, 0xE5);
    const Moment moments[] = {Moment::OutputCreated, Moment::Written5, Moment::Written50, Moment::Written95,
                              Moment::WrittenAll};

    int runs = 0, partial_hits = 0, left_after_kill = 0;
    for (const Function& f : functions) {
        RunDir dir;
        write_file(dir / "rom.bin", image);
        write_file(dir / "module.bin", module);

        // A run left alone gives the complete image.
        {
            const ChildResult r = run_supervised(f.args, dir.path());
            ASSERT_EQ(r.exit_code, 0) << f.name << r.out << r.err;
            ASSERT_TRUE(read_whole(dir / "out.rom") == f.expected) << f.name << ": complete run";
            fs::remove(dir / "out.rom");
        }

        for (int sig : {SIGKILL, SIGTERM, SIGINT}) {
            int hits = 0;
            for (const bool with_earlier : {false, true}) {
                for (const Moment moment : moments) {
                    // SIGINT has the same handler as SIGTERM: one moment suffices.
                    if (sig == SIGINT && (with_earlier || moment != Moment::Written50)) continue;
                    SCOPED_TRACE(std::string(f.name) + ", " + (sig == SIGKILL ? "SIGKILL " : sig == SIGTERM ? "SIGTERM " : "SIGINT ") +
                                 name_of(moment) + (with_earlier ? ", over an earlier output" : ""));
                    if (with_earlier) write_file(dir / "out.rom", earlier);
                    ++runs;

                    SupervisedChild child(f.args, dir.path());
                    std::optional<std::uintmax_t> size_at_signal;
                    bool signalled = false;
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (child.running() && std::chrono::steady_clock::now() < deadline) {
                        const auto size = unfinished_output_size(dir.path());
                        if (reached(moment, size)) {
                            child.send(sig);
                            size_at_signal = size;
                            signalled = true;
                            break;
                        }
                        SupervisedChild::pause_briefly();
                    }
                    const ChildResult r = child.wait();
                    ASSERT_FALSE(r.timed_out);
                    if (signalled && size_at_signal && *size_at_signal > 0 && *size_at_signal < image_size &&
                        r.signal == sig) {
                        ++hits;
                    }
                    // Ended by the signal, or finished before it arrived.
                    EXPECT_TRUE(r.signal == sig || r.exit_code == 0) << r.signal << " " << r.exit_code << r.out;

                    if (fs::exists(dir / "out.rom")) {
                        const Bytes out = read_whole(dir / "out.rom");
                        EXPECT_TRUE(out == f.expected || (with_earlier && out == earlier))
                            << "output of " << out.size() << " bytes is neither complete nor the earlier file";
                    }
                    EXPECT_TRUE(read_whole(dir / "rom.bin") == image) << "ROM changed";
                    EXPECT_TRUE(read_whole(dir / "module.bin") == module) << "module changed";

                    // What the run left beside its inputs.
                    for (const std::string& name : dir.entries()) {
                        if (name == "rom.bin" || name == "module.bin" || name == "out.rom") continue;
                        const bool work_or_unfinished = name.rfind("out.rom.", 0) == 0 || name == "DROVWORK.TMP";
                        EXPECT_TRUE(sig == SIGKILL && work_or_unfinished) << "left behind: " << name;
                        if (sig == SIGKILL) ++left_after_kill;
                        fs::remove(dir / name);
                    }
                    fs::remove(dir / "out.rom");
                }
            }
            EXPECT_GT(hits, 0) << f.name << ": no signal arrived while the output was partly written";
            partial_hits += hits;
        }
    }
    RecordProperty("runs", runs);
    RecordProperty("signals_while_partly_written", partial_hits);
    RecordProperty("files_left_after_sigkill", left_after_kill);
    std::printf("[ figures  ] %d runs signalled, %d while the output was partly written, "
                "%d files left by SIGKILL (unfinished output, TMP work file)\n",
                runs, partial_hits, left_after_kill);
}

}  // namespace
}  // namespace zozo::test
