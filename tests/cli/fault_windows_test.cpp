// zozo.exe where Windows has rules of its own: an output or input that
// another program holds open, device names as outputs, name parts longer
// than a file system takes, and outputs whose names fill a name part. Each
// refusal comes before anything is written and leaves the folder as it was.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/process.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string file_error(const std::string& name, const std::string& detail) {
    return "\n" + name + "\n" + detail + error_line("File I/O error");
}

// A file this program holds open with the sharing `share`, as another
// program would, until it goes.
class HeldOpen {
public:
    HeldOpen(const fs::path& path, DWORD access, DWORD share)
        : handle_(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~HeldOpen() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(WindowsFaults, AFileAnotherProgramHoldsOpenIsSaidToBeInUse) {
    const std::string in_use = "The file is in use by another program";
    struct Case {
        const char* what;
        std::string held;  // the file held
        DWORD access, share;
    } cases[] = {
        {"the output, shared with nobody", "out.rom", GENERIC_READ, 0},
        {"the output, shared for reading", "out.rom", GENERIC_READ, FILE_SHARE_READ},
        {"the output, shared for reading and writing", "out.rom", GENERIC_READ | GENERIC_WRITE,
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"the ROM file, shared with nobody", "rom.bin", GENERIC_READ | GENERIC_WRITE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "rom.bin", module_image());
        write_file(dir / "out.rom", std::string("earlier image"));
        {
            const HeldOpen holder(dir / c.held, c.access, c.share);
            ASSERT_TRUE(holder.held());
            const ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-n"}, dir.path());
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, file_error(c.held, in_use));
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"}));
        }
        const Bytes kept = read_file(dir / "out.rom");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier image");
    }
}

TEST(WindowsFaults, EveryDeviceNameIsRefusedAlike) {
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    for (const std::string name : {"CON", "con", "con.rom", "NUL", "nul.bin", "COM1", "aux.txt", "PRN", "LPT1"}) {
        SCOPED_TRACE(name);
        const ProcessResult r = run_zozo({"DARK", "rom.bin", name, "-n"}, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, file_error(name, "Is a device; only a regular file can be replaced"));
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"rom.bin"});
    }
}

TEST(WindowsFaults, NamePartsUpTo255CharactersWorkAndLongerOnesAreTooLong) {
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    const ProcessResult ref = run_zozo({"DARK", "rom.bin", "ref.rom", "-s"}, dir.path());
    ASSERT_EQ(ref.exit_code, 0);
    const Bytes expected = read_file(dir / "ref.rom");
    // 128 characters in 255 bytes (the limit of the file system under wine
    // is that of its host, in bytes).
    std::string accents = "x";
    for (int i = 0; i < 127; ++i) accents += "\xc3\xa9";
    for (const std::string& name : {std::string(248, 'a'), std::string(249, 'b'), std::string(255, 'c'), accents}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const ProcessResult r = run_zozo({"DARK", "rom.bin", name, "-s"}, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        const fs::path output = dir.path() / fs::path(std::u8string(name.begin(), name.end()));
        EXPECT_EQ(read_file(output), expected);
        fs::remove(output);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ref.rom", "rom.bin"}));
    }
    const std::string part(256, 'n');
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"DARK", "rom.bin", part}, {"DARK", part + "/rom.bin", "out.rom"}, {"INFO", part}}) {
        SCOPED_TRACE(args[1].substr(0, 10) + " " + args.back().substr(0, 10));
        const ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 2);
        const std::string& named = args[1] == "rom.bin" ? args[2] : args[1];
        EXPECT_TRUE(r.out.ends_with(file_error(named, "File name too long"))) << r.out;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ref.rom", "rom.bin"}));
    }
}

}  // namespace
}  // namespace zozo::test
