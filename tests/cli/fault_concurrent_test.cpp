// Runs side by side in one directory share the names of their work files.
// Each run must hold its own: many pairs of LOGO, VGA and DARK runs started
// together must each give the image of the same run done alone, and a run
// that finds a work file another process holds waits for it and then works
// on a file of its own, whatever the holder did with the name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "cli/supervised_process.hpp"
#include "support/json_check.hpp"
#include "support/process.hpp"
#include "support/test_data.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The inputs of every run, and the command of each function for an output name.
struct Inputs {
    Inputs() {
        write_file(dir / "rom.bin", module_image());
        write_file(dir / "logo.bmp", striped_bmp());
        Bytes vga = random_bytes(0x3000, 7);
        vga[0] = 0x55, vga[1] = 0xAA;  // a VGA BIOS starts with the option ROM signature
        write_file(dir / "vga.bin", vga);
    }
    static std::vector<std::string> command(const std::string& function, const std::string& out) {
        if (function == "LOGO") return {"LOGO", "rom.bin", "logo.bmp", out, "-s", "-b"};
        if (function == "VGA") return {"VGA", "rom.bin", "vga.bin", out, "-s"};
        return {"DARK", "rom.bin", out, "-s"};
    }
    TempDir dir;
};

// The image of each function's run done alone, by function name.
void run_each_alone(const Inputs& in, std::map<std::string, Bytes>& alone) {
    for (const std::string f : {"LOGO", "VGA", "DARK"}) {
        const ChildResult r = run_supervised(Inputs::command(f, "alone.rom"), in.dir.path());
        ASSERT_EQ(r.exit_code, 0) << f << r.out;
        alone[f] = read_file(in.dir / "alone.rom");
        fs::remove(in.dir / "alone.rom");
    }
}

std::vector<std::string> work_files_in(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("DROVWORK.", 0) == 0 || name.find(".rom.") != std::string::npos) found.push_back(name);
    }
    return found;
}

TEST(FaultConcurrent, PairsInOneDirectoryGiveTheImagesOfRunsDoneAlone) {
    Inputs in;
    std::map<std::string, Bytes> alone;
    ASSERT_NO_FATAL_FAILURE(run_each_alone(in, alone));
    ASSERT_NE(alone["LOGO"], alone["VGA"]);

    const std::pair<std::string, std::string> kinds[] = {
        {"LOGO", "VGA"}, {"VGA", "LOGO"}, {"LOGO", "DARK"}, {"DARK", "VGA"}, {"LOGO", "LOGO"}, {"VGA", "VGA"}};
    constexpr int pairs = 100;
    int differing = 0;
    for (int i = 0; i < pairs; ++i) {
        const auto& [first, second] = kinds[i % std::size(kinds)];
        SCOPED_TRACE("pair " + std::to_string(i) + ": " + first + " and " + second);
        SupervisedChild a(Inputs::command(first, "a.rom"), in.dir.path());
        SupervisedChild b(Inputs::command(second, "b.rom"), in.dir.path());
        const ChildResult ra = a.wait();
        const ChildResult rb = b.wait();
        ASSERT_FALSE(ra.timed_out || rb.timed_out);
        EXPECT_EQ(ra.exit_code, 0) << ra.out;
        EXPECT_EQ(rb.exit_code, 0) << rb.out;
        const bool same = fs::exists(in.dir / "a.rom") && fs::exists(in.dir / "b.rom") &&
                          read_file(in.dir / "a.rom") == alone[first] && read_file(in.dir / "b.rom") == alone[second];
        EXPECT_TRUE(same) << "an image differs from the same run done alone";
        if (!same) ++differing;
        EXPECT_EQ(work_files_in(in.dir.path()), std::vector<std::string>{});
        fs::remove(in.dir / "a.rom");
        fs::remove(in.dir / "b.rom");
    }
    std::printf("[ figures  ] %d pairs run together, %d with an image unlike the run done alone\n", pairs, differing);
}

// A work file held as another run holds it: open, locked, with bytes of its own.
class HeldWorkFile {
public:
    explicit HeldWorkFile(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot hold " + path.string());
        const std::string junk(5000, 'J');
        if (::write(fd_, junk.data(), junk.size()) != static_cast<ssize_t>(junk.size()))
            throw std::runtime_error("cannot write " + path.string());
    }
    ~HeldWorkFile() { release(false); }
    // As a run that ends: the name goes first, then the lock. Or as a run
    // that dies: the lock goes with it, the file and its bytes stay.
    void release(bool remove_name) {
        if (fd_ < 0) return;
        if (remove_name) ::unlink(path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }

private:
    fs::path path_;
    int fd_ = -1;
};

TEST(FaultConcurrent, ARunWaitsForAHeldWorkFileThenUsesItsOwn) {
    struct Case {
        const char* what;
        std::string function;
        std::string held;  // the work file held while the run starts
        std::string mode;  // "-s", "-v", "--json" or none
        bool holder_removes_name;
    } cases[] = {
        {"VGA, TMP held by a run that then ends", "VGA", "DROVWORK.TMP", "-v", true},
        {"VGA, TMP held by a run that then dies", "VGA", "DROVWORK.TMP", "", false},
        {"LOGO, PGX held by a run that then ends", "LOGO", "DROVWORK.PGX", "", true},
        {"LOGO, TMP held by a run that then dies", "LOGO", "DROVWORK.TMP", "-v", false},
        {"DARK, TMP held, with -s", "DARK", "DROVWORK.TMP", "-s", true},
        {"VGA, TMP held, with --json", "VGA", "DROVWORK.TMP", "--json", true},
    };
    Inputs in;
    std::map<std::string, Bytes> alone;
    ASSERT_NO_FATAL_FAILURE(run_each_alone(in, alone));
    const std::string waiting = "Waiting for another run's work file ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This process holds the file: its ID is the one to be told; under
        // --json on standard error, which holds nothing else.
        const bool json = c.mode == "--json";
        const std::string told =
            (json ? "" : "\n") + waiting + c.held + " (process " + std::to_string(::getpid()) + ")\n";
        const bool tells = c.mode != "-s";
        HeldWorkFile holder(in.dir / c.held);
        std::vector<std::string> args = Inputs::command(c.function, "out.rom");
        std::erase(args, "-s");
        if (!c.mode.empty()) args.push_back(c.mode);
        SupervisedChild child(args, in.dir.path());

        // The run gets as far as the held file and stays there; what it says
        // is in its output file already (flushed) while it waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto blocked = [&] {
            if (tells) return (json ? child.err_so_far() : child.out_so_far()).find(told) != std::string::npos;
            for (const std::string& name : work_files_in(in.dir.path()))
                if (name.rfind("out.rom.", 0) == 0) return true;
            return false;
        };
        while (!blocked() && child.running() && std::chrono::steady_clock::now() < deadline)
            SupervisedChild::pause_briefly();
        ASSERT_TRUE(blocked()) << child.out_so_far();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(child.running()) << "the run did not wait";
        EXPECT_FALSE(fs::exists(in.dir / "out.rom"));

        holder.release(c.holder_removes_name);
        const ChildResult r = child.wait();
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.out;
        if (json) {
            EXPECT_EQ(r.err, told);
            EXPECT_EQ(json_document(ProcessResult{r.exit_code, r.signal, r.out, r.err})["function"], "VGA");
        } else {
            EXPECT_EQ(r.out.find(waiting), tells ? r.out.find(told) + 1 : std::string::npos) << r.out;
        }
        if (tells && !json) {
            EXPECT_EQ(r.out.find(waiting, r.out.find(waiting) + 1), std::string::npos) << "told twice";
        }
        EXPECT_EQ(read_file(in.dir / "out.rom"), alone[c.function]);
        EXPECT_EQ(work_files_in(in.dir.path()), std::vector<std::string>{}) << "work file left";
        fs::remove(in.dir / "out.rom");
    }
}

// A run waiting for another's work file can still be ended: its signal
// clean-up removes its unfinished output and leaves the held file alone.
TEST(FaultConcurrent, ARunEndedWhileItWaitsRemovesOnlyItsOwnFiles) {
    Inputs in;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        HeldWorkFile holder(in.dir / "DROVWORK.TMP");
        std::vector<std::string> args = Inputs::command("VGA", "out.rom");
        args.push_back("-v");
        SupervisedChild child(args, in.dir.path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (child.out_so_far().find("Waiting for another run's work file DROVWORK.TMP") == std::string::npos &&
               child.running() && std::chrono::steady_clock::now() < deadline)
            SupervisedChild::pause_briefly();
        ASSERT_TRUE(child.running());
        child.send(sig);
        const ChildResult r = child.wait(std::chrono::seconds(10));
        ASSERT_FALSE(r.timed_out) << "the waiting run could not be ended";
        EXPECT_EQ(r.signal, sig);
        EXPECT_EQ(in.dir.entries(), (std::vector<std::string>{"DROVWORK.TMP", "logo.bmp", "rom.bin", "vga.bin"}));
        EXPECT_EQ(fs::file_size(in.dir / "DROVWORK.TMP"), 5000u) << "the held file was touched";
        holder.release(true);
    }
}

}  // namespace
}  // namespace zozo::test
