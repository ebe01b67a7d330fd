// Files that a run is given or finds where it writes: outputs that are not
// plain files, outputs that are the run's own work files, work-file names
// with other names (hard links), outputs of other users, and inputs too
// large to describe. Each is refused before anything is written, with a line
// that says why, and leaves every node as it was; or, for a link to a regular
// file, replaces the file the link leads to and leaves the link a link.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "cli/supervised_process.hpp"
#include "support/process.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Gives the whole message for a refused file, starting with a newline: name, detail, then the
// closing error line. Some tests compare it with the full output, so no other text may be printed
// there; others match only the end, because progress text may come first.
std::string file_error(const std::string& name, const std::string& detail) {
    return "\n" + name + "\n" + detail + error_line("File I/O error");
}

// Describes the node itself even when it is a symbolic link, which stat would follow to its
// target. It throws on failure because the gtest ASSERT macros work only in functions that return
// void.
struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat " + p.string());
    return st;
}

// bind is what creates the socket's node in the directory, and closing the descriptor does not
// remove it, so the node is still there when the run looks at it.
void make_socket(const fs::path& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string s = p.string();
    // Strictly less, so that at least one zero byte of the zero-initialised address remains after
    // the copied path as its terminator.
    ASSERT_LT(s.size(), sizeof addr.sun_path);
    std::copy(s.begin(), s.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A directory with a ROM image holding a logo and a VGA BIOS module.
struct RomDir {
    RomDir() { write_file(dir / "rom.bin", module_image()); }
    TempDir dir;
};

TEST(FaultOutputKinds, NodesThatAreNotPlainFilesAreRefusedAndKept) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes the node "out"
        std::string detail;
        // Making a device node with mknod takes privileges, so without root these cases are passed
        // over and the rest still run.
        bool needs_root = false;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "Is a FIFO (named pipe); only a regular file can be replaced"},
        {"a character device", [](const fs::path& p) { ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         "Is a device; only a regular file can be replaced", true},
        {"a block device", [](const fs::path& p) { ASSERT_EQ(::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0); },
         "Is a device; only a regular file can be replaced", true},
        {"a socket", make_socket, "Is a socket; only a regular file can be replaced"},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
        {"a dangling symbolic link", [](const fs::path& p) { fs::create_symlink("nowhere/new.rom", p); },
         "Is a symbolic link to a file that does not exist"},
        {"a symbolic link to a FIFO",
         [](const fs::path& p) {
             // The FIFO sits beside the link because the relative link text "fifo" is resolved
             // from the link's own directory. The refusal must describe what the link leads to,
             // while the later lstat comparison still looks at the link.
             ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0644), 0);
             fs::create_symlink("fifo", p);
         },
         "Is a FIFO (named pipe); only a regular file can be replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && !root) continue;
        RomDir d;
        c.make(d.dir / "out");
        // Taken after the node is made, so the list includes "out" and, in the last case, "fifo".
        // The VGA input comes later and is therefore removed again before the lists are compared;
        // in the DARK pass that removal finds nothing and does no harm.
        const auto before = d.dir.entries();
        const struct stat node = lstat_of(d.dir / "out");
        for (const std::string function : {"DARK", "VGA"}) {
            std::vector<std::string> args{function, "rom.bin", "out", "-n"};
            if (function == "VGA") {
                write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
                args = {"VGA", "rom.bin", "vga.bin", "out", "-n"};
            }
            const ProcessResult r = run_zozo(args, d.dir.path());
            EXPECT_EQ(r.exit_code, 2) << function;
            EXPECT_EQ(r.out, file_error("out", c.detail)) << function;
            fs::remove(d.dir / "vga.bin");
            EXPECT_EQ(d.dir.entries(), before) << function << ": something created or removed";
            const struct stat after = lstat_of(d.dir / "out");
            EXPECT_EQ(after.st_mode, node.st_mode);
            // The inode number shows a replacement that the directory listing cannot: a new node
            // renamed over "out" would have the same name but another inode.
            EXPECT_EQ(after.st_ino, node.st_ino);
            EXPECT_EQ(after.st_rdev, node.st_rdev);
        }
        // is_directory follows links, hence the second test. The listing of the outer directory
        // would not show a file left inside "out", so the directory is looked into separately.
        if (fs::is_directory(d.dir / "out") && !fs::is_symlink(d.dir / "out")) {
            EXPECT_TRUE(fs::is_empty(d.dir / "out"));
        }
    }
}

TEST(FaultOutputKinds, ALinkToAPlainFileReplacesThatFileAndStaysALink) {
    struct Case {
        const char* what;
        // A link's text is resolved from the directory that holds the link. In the chain, top.rom
        // leads to images/cur.rom, whose text bios.rom then means images/bios.rom and not a
        // bios.rom at the top.
        std::vector<std::pair<std::string, std::string>> links;  // name, link text, made in order
        std::string output;
        std::string target;  // the file replaced
    } cases[] = {
        {"a link into another directory", {{"cur.rom", "images/bios.rom"}}, "cur.rom", "images/bios.rom"},
        {"a link in another directory, relative to it", {{"images/cur.rom", "bios.rom"}}, "images/cur.rom",
         "images/bios.rom"},
        {"a chain of two links", {{"images/cur.rom", "bios.rom"}, {"top.rom", "images/cur.rom"}}, "top.rom",
         "images/bios.rom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RomDir d;
        // The same run with a plain output name gives the bytes that the run through the links
        // must reproduce.
        const ProcessResult ref = run_zozo({"DARK", "rom.bin", "ref.rom", "-s"}, d.dir.path());
        ASSERT_EQ(ref.exit_code, 0);
        fs::create_directory(d.dir / "images");
        write_file(d.dir / c.target, std::string("earlier image"));
        ::chmod((d.dir / c.target).c_str(), 0640);
        for (const auto& [name, text] : c.links) fs::create_symlink(text, d.dir / name);

        const ProcessResult r = run_zozo({"DARK", "rom.bin", c.output, "-s"}, d.dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        for (const auto& [name, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(d.dir / name)) << name;
            EXPECT_EQ(fs::read_symlink(d.dir / name), text) << name;
        }
        EXPECT_EQ(read_file(d.dir / c.target), read_file(d.dir / "ref.rom"));
        // The mode set on the earlier image must carry over to its replacement, whatever default
        // mode a newly created file would get.
        EXPECT_EQ(lstat_of(d.dir / c.target).st_mode & 07777, 0640u);
        // No temporary file is left anywhere.
        std::vector<std::string> expected{"images", "ref.rom", "rom.bin"};
        // The listing covers the top level only, so links whose names contain a slash are left out
        // here and checked in the loop over images. The chain case expects images, ref.rom,
        // rom.bin and top.rom.
        for (const auto& [name, text] : c.links)
            if (name.find('/') == std::string::npos) expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(d.dir.entries(), expected);
        for (const auto& e : fs::directory_iterator(d.dir / "images")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "bios.rom" || name == "cur.rom") << "left: " << name;
        }
    }
}

TEST(FaultWorkFileNames, AnOutputThatIsAWorkFileOfTheRunIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string work;  // the work file named; "" when the run may go on
    } cases[] = {
        {{"DARK", "rom.bin", "DROVWORK.TMP"}, "DROVWORK.TMP"},
        {{"DARK", "rom.bin", "./DROVWORK.TMP"}, "DROVWORK.TMP"},
        {{"DARK", "rom.bin", "@"}, "DROVWORK.TMP"},  // @: the absolute path of DROVWORK.TMP
        {{"DARK", "rom.bin", "sub/../DROVWORK.TMP"}, "DROVWORK.TMP"},
        {{"DARK", "rom.bin", "tmp.lnk"}, "DROVWORK.TMP"},
        {{"VGA", "rom.bin", "vga.bin", "DROVWORK.TMP"}, "DROVWORK.TMP"},
        {{"LOGO", "rom.bin", "logo.bmp", "DROVWORK.PGX"}, "DROVWORK.PGX"},
        {{"LOGO", "rom.bin", "logo.bmp", "pgx.lnk"}, "DROVWORK.PGX"},
        {{"LOGO", "rom.bin", "logo.bmp", "DROVWORK.TMP"}, "DROVWORK.TMP"},
        // Work files the run does not create.
        {{"DARK", "rom.bin", "DROVWORK.PGX", "-s"}, ""},
        {{"VGA", "rom.bin", "vga.bin", "DROVWORK.PGX", "-s"}, ""},
        {{"USER", "rom.bin", "vga.bin", "DROVWORK.TMP", "-etyp1", "-s"}, ""},
    };
    for (const Case& c : cases) {
        RomDir d;
        write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
        // A hundred zero bytes are not a BMP, so the LOGO cases pass only if the output name is
        // refused before the picture is examined.
        write_file(d.dir / "logo.bmp", Bytes(100, 0));
        fs::create_directory(d.dir / "sub");
        // Both links dangle, since no work file exists yet. A dangling output is otherwise a file
        // error with exit code 2; here the work-file check must come first and give exit code 1,
        // and it cannot rely on comparing inodes of existing files.
        fs::create_symlink("DROVWORK.TMP", d.dir / "tmp.lnk");
        fs::create_symlink("DROVWORK.PGX", d.dir / "pgx.lnk");
        std::vector<std::string> args = c.args;
        if (args.back() == "@") args.back() = (d.dir / "DROVWORK.TMP").string();
        // DARK takes one input, so its output is the third argument; the other functions take two,
        // which makes it the fourth. The message must repeat this name as it was typed, such as
        // ./DROVWORK.TMP, and not in a resolved form.
        const std::string output = args[c.args[0] == "DARK" ? 2 : 3];
        SCOPED_TRACE(output);
        const auto before = d.dir.entries();
        const ProcessResult r = run_zozo(args, d.dir.path());
        // Exit code 1 would mean the name was refused. Any other result is accepted, because these
        // filler inputs may make the run fail for reasons that do not matter here.
        if (c.work.empty()) {
            EXPECT_NE(r.exit_code, 1) << r.out;
            continue;
        }
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.ends_with(error_line("Output file " + output + " is the work file " + c.work))) << r.out;
        EXPECT_EQ(d.dir.entries(), before);
    }
}

TEST(FaultWorkFileNames, AWorkFileNameWithOtherNamesIsNeverEmptied) {
    struct Case {
        std::vector<std::string> args;
        std::string work;
    } cases[] = {
        {{"DARK", "rom.bin", "out.rom"}, "DROVWORK.TMP"},
        {{"DARK", "missing.rom", "out.rom"}, ""},  // an input error comes first, as before
        {{"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b"}, "DROVWORK.PGX"},
        {{"VGA", "rom.bin", "vga.bin", "out.rom"}, "DROVWORK.TMP"},
    };
    for (const Case& c : cases) {
        // The missing-input case still needs a linked work file to prove that the run leaves it
        // alone; the empty name only means that no message about it is expected.
        const std::string work = c.work.empty() ? "DROVWORK.TMP" : c.work;
        SCOPED_TRACE(c.args[0] + " with " + work);
        RomDir d;
        write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
        write_file(d.dir / "logo.bmp", Bytes(100, 0));
        write_file(d.dir / "old.rom", std::string("the bytes of another image"));
        // Both names now lead to one inode, so opening the work file with truncation would also
        // empty old.rom.
        ASSERT_EQ(::link((d.dir / "old.rom").c_str(), (d.dir / work).c_str()), 0);
        const auto before = d.dir.entries();
        const ProcessResult r = run_zozo(c.args, d.dir.path());
        EXPECT_EQ(r.exit_code, 2);
        if (!c.work.empty()) {
            std::string detail = work;
            detail += " has other names (hard links); it is left as it is";
            EXPECT_TRUE(r.out.ends_with(file_error(work, detail))) << r.out;
        }
        // Equal contents alone would also hold if both names had been emptied together, so the
        // bytes are then compared with the original text.
        EXPECT_EQ(read_file(d.dir / "old.rom"), read_file(d.dir / work));
        const Bytes kept = read_file(d.dir / "old.rom");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the bytes of another image");
        EXPECT_EQ(d.dir.entries(), before);
    }
}

// Runs as another user need root to become that user.
TEST(FaultPermissions, AnOutputTheUserCannotWriteIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool replaced;
    } cases[] = {
        {"root's file, 0644", 0, 0644, false},
        {"root's file, 0666", 0, 0666, true},
        {"the user's own file, 0644", nobody, 0644, true},
        {"the user's own file, read-only 0444", nobody, 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RomDir d;
        ASSERT_EQ(::chmod(d.dir.path().c_str(), 0777), 0);  // the directory itself lets anyone rename
        // The other user must be able to read the ROM, or the run would fail on its input before
        // reaching the output's permissions.
        ASSERT_EQ(::chmod((d.dir / "rom.bin").c_str(), 0644), 0);
        write_file(d.dir / "out.rom", std::string("earlier image"));
        ASSERT_EQ(::chown((d.dir / "out.rom").c_str(), c.owner, c.owner == 0 ? 0 : nogroup), 0);
        ASSERT_EQ(::chmod((d.dir / "out.rom").c_str(), c.mode), 0);
        ChildOptions as_nobody;
        // The run takes this identity while the test stays root, which it needs for changing
        // owners and modes.
        as_nobody.run_as = {nobody, nogroup};
        const ChildResult r = run_supervised({"DARK", "rom.bin", "out.rom", "-n"}, d.dir.path(), as_nobody);
        const struct stat st = lstat_of(d.dir / "out.rom");
        if (c.replaced) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(read_file(d.dir / "out.rom").size(), kImageSize);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        } else {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, file_error("out.rom", "Permission denied"));
            // 13 is the length of "earlier image": the old file is still there although the open
            // directory would have allowed a rename over it.
            EXPECT_EQ(read_file(d.dir / "out.rom").size(), 13u);
            EXPECT_EQ(st.st_uid, c.owner);
        }
        EXPECT_EQ(d.dir.entries(), (std::vector<std::string>{"out.rom", "rom.bin"}));
    }
}

TEST(FaultPermissions, AReplacedOutputKeepsModeWithoutSetIdBitsAndAsRootItsOwner) {
    struct Case {
        const char* what;
        mode_t mode;
        mode_t kept;
        bool foreign_owner;  // owned by 1234:4321 (as root only)
    } cases[] = {
        {"0640", 0640, 0640, false},
        {"set-user-ID and set-group-ID dropped", 06755, 0755, false},
        {"read-only, replaced by root as cp would", 0444, 0444, false},
        {"another user's file keeps its owner and group", 04750, 0750, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.foreign_owner && ::geteuid() != 0) continue;
        // Without root a read-only output is refused even to its owner, as the test above shows,
        // so this case can succeed only as root.
        if (c.mode == 0444 && ::geteuid() != 0) continue;
        RomDir d;
        write_file(d.dir / "out.rom", std::string("earlier image"));
        // The owner is changed before the mode because chown can clear the set-ID bits. In the
        // other order the 04750 case might start without the bit whose removal it checks.
        if (c.foreign_owner) {
            ASSERT_EQ(::chown((d.dir / "out.rom").c_str(), 1234, 4321), 0);
        }
        ASSERT_EQ(::chmod((d.dir / "out.rom").c_str(), c.mode), 0);
        const ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-s"}, d.dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const struct stat st = lstat_of(d.dir / "out.rom");
        EXPECT_EQ(read_file(d.dir / "out.rom").size(), kImageSize);
        // The mask 07777 takes in the set-ID bits as well as the permissions, so 06755 must come
        // back as 0755 and 04750 as 0750.
        EXPECT_EQ(st.st_mode & 07777, c.kept);
        if (c.foreign_owner) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
    }
}

TEST(FaultSizes, AnInputOf4GiBOrMoreIsRefusedWhereItsSizeIsTaken) {
    const std::string too_large = "File too large: 4 GiB or more is not supported";
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the input refused
    } cases[] = {
        {{"DARK", "big.bin", "out.rom"}, "big.bin"},
        {{"USER", "big.bin"}, "big.bin"},
        {{"VGA", "rom.bin", "big.bin", "out.rom"}, "big.bin"},
        {{"USER", "rom.bin", "huge.bin", "out.rom"}, "huge.bin"},
        {{"VGA", "big.bin", "empty.bin", "out.rom"}, "big.bin"},  // the ROM first, before the zero-length test
        {{"LOGO", "huge.bin", "big.bin", "out.rom"}, "huge.bin"},
    };
    RomDir d;
    // Sparse: nothing of it is written.
    write_file(d.dir / "empty.bin", Bytes{});
    ASSERT_EQ(::truncate((d.dir / "empty.bin").c_str(), 0), 0);
    write_file(d.dir / "big.bin", Bytes{});
    // 4 GiB is 4,294,967,296, one more than 32 bits can hold; cut to 32 bits it would read as
    // zero, like an empty file.
    ASSERT_EQ(::truncate((d.dir / "big.bin").c_str(), 4LL << 30), 0);
    write_file(d.dir / "huge.bin", Bytes{});
    // Cut to 32 bits this size would read as 1,073,741,831, a plausible length just over 1 GiB, so
    // a test for zero would not catch it.
    ASSERT_EQ(::truncate((d.dir / "huge.bin").c_str(), (5LL << 30) + 7), 0);
    const auto before = d.dir.entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProcessResult r = run_zozo(c.args, d.dir.path());
        EXPECT_EQ(r.exit_code, 2);
        // When both inputs are at fault, the one named must be the first: huge.bin in the LOGO
        // case, and big.bin ahead of the empty VGA file.
        EXPECT_TRUE(r.out.ends_with(file_error(c.named, too_large))) << r.out;
        EXPECT_EQ(d.dir.entries(), before);
    }
}

}  // namespace
}  // namespace zozo::test
