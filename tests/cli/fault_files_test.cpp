// Files that a run is given or finds where it writes: outputs that are not
// plain files, outputs that are the run's own work files, work-file names
// with other names (hard links), outputs of other users, and inputs too
// large to describe. Each is refused before anything is written, with a line
// that says why, and leaves every node as it was; or, for a link to a regular
// file, replaces the file the link leads to and leaves the link a link.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include "support/tools.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Starts the program as a separate process in a temporary directory prepared for the case, then
// compares its exit code, its printed text and the directory with what was there before. A case
// usually goes from building the nodes to a snapshot by entries() and, after the run, a second
// listing that must equal the first when the run was refused. The expected refusal is built here:
// the name as it was given, the reason, then the common error line. Such file errors end with exit
// code 2, while an output named like a work file ends with 1. Set-up steps must come before the
// snapshot, or they would count as changes made by the run.
std::string file_error(const std::string& name, const std::string& detail) {
    return "\n" + name + "\n" + detail + error_line("File I/O error");
}

// Uses lstat, so a symbolic link is described itself and not the file it leads to. A failure
// throws, which ends the test instead of letting it compare a zeroed struct. The word struct is
// needed because a function is called stat too.
struct stat lstat_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) throw std::runtime_error("lstat " + p.string());
    return st;
}

// Binding is what creates the node in the file system; it stays there after the descriptor is
// closed, so a socket that nobody listens on is left for the run to find. The return type is void
// because the ASSERT macros return without a value.
void make_socket(const fs::path& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string s = p.string();
    // Strictly less, so that at least one byte of the zeroed sun_path remains after the copy and
    // ends the path.
    ASSERT_LT(s.size(), sizeof addr.sun_path);
    std::copy(s.begin(), s.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// A directory with a ROM image holding a logo and a VGA BIOS module.
struct RomDir {
    // The body runs after the member dir has been constructed, although dir is declared below it,
    // so the path is ready to be written to.
    RomDir() { write_file(dir / "rom.bin", module_image()); }
    TempDir dir;
};

TEST(FaultOutputKinds, NodesThatAreNotPlainFilesAreRefusedAndKept) {
    // Creating device nodes takes root's rights, so the two device cases depend on this.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        // Called with the full path of "out" in a directory that so far holds just rom.bin; a case
        // may add helper nodes beside it, since the snapshot is taken afterwards.
        std::function<void(const fs::path&)> make;  // makes the node "out"
        std::string detail;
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
             // The link text "fifo" is relative and is resolved from the link's own folder, so the
             // FIFO has to lie beside it. The reason expected is that of the node at the end of
             // the link, not of the link.
             ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0644), 0);
             fs::create_symlink("fifo", p);
         },
         "Is a FIFO (named pipe); only a regular file can be replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skips this case alone; GTEST_SKIP here would end the whole test and drop the cases after
        // it.
        if (c.needs_root && !root) continue;
        RomDir d;
        c.make(d.dir / "out");
        const auto before = d.dir.entries();
        // Taken before both runs, so the second function must also find the node that was made at
        // the start.
        const struct stat node = lstat_of(d.dir / "out");
        // VGA takes one more input than DARK, which moves the output from the third argument to
        // the fourth. Both functions meet the same node, so a refusal by the first must leave it
        // fit for the second.
        for (const std::string function : {"DARK", "VGA"}) {
            std::vector<std::string> args{function, "rom.bin", "out", "-n"};
            if (function == "VGA") {
                // Written after the snapshot, so it has to be removed again before the listings
                // are compared. In the DARK round it doesn't exist, and fs::remove then just
                // returns false.
                write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
                args = {"VGA", "rom.bin", "vga.bin", "out", "-n"};
            }
            const ProcessResult r = run_zozo(args, d.dir.path());
            EXPECT_EQ(r.exit_code, 2) << function;
            // The whole output is compared, so a progress line or a second message before the
            // refusal would fail the test as well.
            EXPECT_EQ(r.out, file_error("out", c.detail)) << function;
            fs::remove(d.dir / "vga.bin");
            EXPECT_EQ(d.dir.entries(), before) << function << ": something created or removed";
            const struct stat after = lstat_of(d.dir / "out");
            EXPECT_EQ(after.st_mode, node.st_mode);
            // The listing shows names only. A new node renamed over "out" would keep the name but
            // have another inode number; the mode covers the kind of node and its permissions, and
            // st_rdev the device numbers.
            EXPECT_EQ(after.st_ino, node.st_ino);
            EXPECT_EQ(after.st_rdev, node.st_rdev);
        }
        // entries() lists the top level alone, so a file left inside the directory "out" would go
        // unnoticed without this. is_directory follows links, hence the second condition.
        if (fs::is_directory(d.dir / "out") && !fs::is_symlink(d.dir / "out")) {
            EXPECT_TRUE(fs::is_empty(d.dir / "out"));
        }
    }
}

TEST(FaultOutputKinds, ALinkToAPlainFileReplacesThatFileAndStaysALink) {
    struct Case {
        const char* what;
        // Order matters to the reader of a chain: in the third case top.rom leads to
        // images/cur.rom, whose text "bios.rom" is resolved from images, so the file replaced is
        // images/bios.rom and not a bios.rom at the top.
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
        // The same function with a plain output gives the bytes that the run through the link must
        // produce. ref.rom stays in the directory and is therefore part of the listing expected
        // below.
        const ProcessResult ref = run_zozo({"DARK", "rom.bin", "ref.rom", "-s"}, d.dir.path());
        ASSERT_EQ(ref.exit_code, 0);
        fs::create_directory(d.dir / "images");
        write_file(d.dir / c.target, std::string("earlier image"));
        ::chmod((d.dir / c.target).c_str(), 0640);
        // create_symlink takes the link text first and the new name second. The folder images must
        // exist by now, since some of the links are made inside it.
        for (const auto& [name, text] : c.links) fs::create_symlink(text, d.dir / name);

        const ProcessResult r = run_zozo({"DARK", "rom.bin", c.output, "-s"}, d.dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        for (const auto& [name, text] : c.links) {
            EXPECT_TRUE(fs::is_symlink(d.dir / name)) << name;
            // The text is compared too, because a link that was removed and made again with an
            // absolute path would still be a link and still lead to the right file.
            EXPECT_EQ(fs::read_symlink(d.dir / name), text) << name;
        }
        EXPECT_EQ(read_file(d.dir / c.target), read_file(d.dir / "ref.rom"));
        // The mode was set by chmod, which the umask does not affect, so exactly 0640 must come
        // back. The mask 07777 removes the file type bits from st_mode.
        EXPECT_EQ(lstat_of(d.dir / c.target).st_mode & 07777, 0640u);
        // No temporary file is left anywhere.
        std::vector<std::string> expected{"images", "ref.rom", "rom.bin"};
        // Names with a slash lie in images and don't appear in the top-level listing. For the
        // first case this gives cur.rom, images, ref.rom and rom.bin; for the second, cur.rom is
        // left out.
        for (const auto& [name, text] : c.links)
            if (name.find('/') == std::string::npos) expected.push_back(name);
        // The listings are compared as vectors, so the order counts and the link names just
        // appended must be moved to their sorted places.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(d.dir.entries(), expected);
        // A temporary file made beside the link's target would be here and not at the top. Both
        // names are accepted for all cases, though the first case puts no cur.rom in this folder.
        for (const auto& e : fs::directory_iterator(d.dir / "images")) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "bios.rom" || name == "cur.rom") << "left: " << name;
        }
    }
}

// DROVWORK.PGX and DROVWORK.TMP in the current folder are kept for work
// files in every function: an output of that name would be emptied by this
// run, or taken over and removed by the next LOGO, DARK or VGA.
TEST(FaultWorkFileNames, AnOutputNamedLikeAWorkFileIsRefusedInEveryFunction) {
    struct Case {
        std::vector<std::string> args;
        std::string work;  // the work file named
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
        // Work files of other functions.
        {{"DARK", "rom.bin", "DROVWORK.PGX", "-s"}, "DROVWORK.PGX"},
        {{"VGA", "rom.bin", "vga.bin", "DROVWORK.PGX", "-s"}, "DROVWORK.PGX"},
        {{"USER", "rom.bin", "vga.bin", "DROVWORK.TMP", "-etyp1", "-s"}, "DROVWORK.TMP"},
        {{"GETVGA", "rom.bin", "DROVWORK.TMP"}, "DROVWORK.TMP"},
        {{"GETLOGO", "rom.bin", "./DROVWORK.PGX", "-s"}, "DROVWORK.PGX"},
    };
    for (const Case& c : cases) {
        RomDir d;
        write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
        // A hundred zero bytes lack the BM signature of a bitmap. The LOGO cases still expect the
        // refusal to be about the output, not about the picture.
        write_file(d.dir / "logo.bmp", Bytes(100, 0));
        fs::create_directory(d.dir / "sub");
        // Both links dangle, as no work file exists yet. The refusal must therefore follow from
        // the name a link leads to, and must come before the "file that does not exist" reason
        // that other dangling links get.
        fs::create_symlink("DROVWORK.TMP", d.dir / "tmp.lnk");
        fs::create_symlink("DROVWORK.PGX", d.dir / "pgx.lnk");
        std::vector<std::string> args = c.args;
        // The absolute path is known only once the temporary directory exists, so the table holds
        // a placeholder.
        if (args.back() == "@") args.back() = (d.dir / "DROVWORK.TMP").string();
        // Finds the output by its place, since options may follow it: index 2 for DARK and the GET
        // functions, which take one input, and 3 for those with two. It is read after the
        // placeholder is replaced, because the message repeats the output as typed, such as
        // "./DROVWORK.TMP", and adds the plain work-file name.
        const std::string output = args[c.args[0] == "DARK" || c.args[0].starts_with("GET") ? 2 : 3];
        SCOPED_TRACE(c.args[0] + " " + output);
        const auto before = d.dir.entries();
        const ProcessResult r = run_zozo(args, d.dir.path());
        // This refusal is a matter of the arguments and ends with 1, unlike the file errors in the
        // other tests, which end with 2.
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.ends_with("\nDROVWORK.PGX and DROVWORK.TMP in the current folder are kept for work files" +
                                    error_line("Output file " + output + " is the work file " + c.work)))
            << r.out;
        EXPECT_EQ(d.dir.entries(), before);
    }
    // Elsewhere the names are free.
    RomDir d;
    fs::create_directory(d.dir / "sub");
    // The check must compare the folder as well as the last part of the path: the same file name
    // one folder down is an ordinary output and receives the full image.
    const ProcessResult elsewhere = run_zozo({"DARK", "rom.bin", "sub/DROVWORK.TMP", "-s"}, d.dir.path());
    EXPECT_EQ(elsewhere.exit_code, 0) << elsewhere.out;
    EXPECT_EQ(read_file(d.dir / "sub/DROVWORK.TMP").size(), kImageSize);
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
        // An empty work name marks the case that fails on its missing input. The hard link is
        // still made, as DROVWORK.TMP, so that run must also leave it alone, but its message is
        // not compared.
        const std::string work = c.work.empty() ? "DROVWORK.TMP" : c.work;
        SCOPED_TRACE(c.args[0] + " with " + work);
        RomDir d;
        write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
        write_file(d.dir / "logo.bmp", Bytes(100, 0));
        write_file(d.dir / "old.rom", std::string("the bytes of another image"));
        // Both names now share one inode, so opening the work file with truncation would also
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
        EXPECT_EQ(read_file(d.dir / "old.rom"), read_file(d.dir / work));
        const Bytes kept = read_file(d.dir / "old.rom");
        // Comparing the two names with each other is not enough: if the shared file had been
        // emptied, both would read as equal and empty. The text itself has to be there.
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "the bytes of another image");
        EXPECT_EQ(d.dir.entries(), before);
    }
}

// A work file of another user is never used: its owner could change it under
// the run, or hold its lock for ever. Runs as root too leave it alone.
TEST(FaultWorkFileNames, AWorkFileOfAnotherUserIsLeftAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string work;
        uid_t owner;         // of the work file, mode 0666
        bool run_as_nobody;  // else as root
        bool locked;         // the work file's lock held meanwhile
    } cases[] = {
        {"root's DARK, nobody's TMP", {"DARK", "rom.bin", "out.rom", "-n"}, "DROVWORK.TMP", nobody, false, false},
        {"root's DARK, nobody's TMP, locked", {"DARK", "rom.bin", "out.rom", "-n"}, "DROVWORK.TMP", nobody, false, true},
        {"root's LOGO, nobody's PGX", {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-n"}, "DROVWORK.PGX", nobody, false,
         false},
        {"nobody's VGA, root's TMP", {"VGA", "rom.bin", "vga.bin", "out.rom", "-n"}, "DROVWORK.TMP", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RomDir d;
        // Lets the run as nobody create files here, so that the refusal can't come from the
        // folder's permissions. The work file's mode 0666 rules out its own permissions in the
        // same way, leaving the owner as the reason.
        ASSERT_EQ(::chmod(d.dir.path().c_str(), 0777), 0);
        write_file(d.dir / "vga.bin", Bytes(0x3000, 0x90));
        write_file(d.dir / "logo.bmp", striped_bmp());
        write_file(d.dir / c.work, std::string("another user's bytes"));
        ASSERT_EQ(::chown((d.dir / c.work).c_str(), c.owner, c.owner == 0 ? 0 : nogroup), 0);
        ASSERT_EQ(::chmod((d.dir / c.work).c_str(), 0666), 0);
        // Opened in all cases but locked only in some. O_CLOEXEC keeps the descriptor out of the
        // child, which has to open the file itself and so would meet the lock as a stranger's.
        const int held = ::open((d.dir / c.work).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (c.locked) {
            // An flock lock belongs to this open file, so a second open in the child conflicts
            // with it. A run that asked for the lock before looking at the owner would wait until
            // it was stopped.
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        const auto before = d.dir.entries();
        ChildOptions options;
        if (c.run_as_nobody) options.run_as = {nobody, nogroup};
        const ChildResult r = run_supervised(c.args, d.dir.path(), options);
        ::close(held);
        // Checked before the exit code, which means little for a run that was stopped for taking
        // too long.
        ASSERT_FALSE(r.timed_out) << "the run waited for another user's work file";
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(r.out, file_error(c.work, c.work + " belongs to another user; it is left as it is"));
        EXPECT_EQ(d.dir.entries(), before);
        const Bytes kept = read_file(d.dir / c.work);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "another user's bytes");
        EXPECT_EQ(lstat_of(d.dir / c.work).st_uid, c.owner);
    }
}

// Work files are made in the current folder: where it cannot be written to,
// the reason says so.
TEST(FaultWorkFileNames, AFolderThatCannotBeWrittenToIsNamedAsTheReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    TempDir outputs;
    // The output's folder is open to everyone and the output is given by its absolute path, so the
    // current folder is the one place where writing is denied.
    ASSERT_EQ(::chmod(outputs.path().c_str(), 0777), 0);
    // Root's folder, which nobody may read but not write.
    TempDir inputs;
    write_file(inputs / "rom.bin", module_image());
    write_file(inputs / "logo.bmp", striped_bmp());
    // Mode 0755 lets nobody enter and list the folder but create nothing in it. The inputs get
    // 0644 explicitly, so that reading them succeeds whatever the umask and the work file is the
    // first thing to fail.
    ASSERT_EQ(::chmod(inputs.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((inputs / "rom.bin").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((inputs / "logo.bmp").c_str(), 0644), 0);
    const std::string hint = "; work files are made in the current folder, so ZOZO must run from a folder it may write to";
    ChildOptions as_nobody;
    as_nobody.run_as = {nobody, nogroup};
    const std::string out = (outputs / "out.rom").string();
    const ChildResult r = run_supervised({"LOGO", "rom.bin", "logo.bmp", out, "-n"}, inputs.path(), as_nobody);
    EXPECT_EQ(r.exit_code, 2);
    // The name is that of the work file, though the user never typed it; the hint follows the
    // system's reason to explain where the name comes from.
    EXPECT_EQ(r.out, file_error("DROVWORK.PGX", "Permission denied" + hint));
    EXPECT_EQ(outputs.entries(), std::vector<std::string>{});
    EXPECT_EQ(inputs.entries(), (std::vector<std::string>{"logo.bmp", "rom.bin"}));
}

// The reason of a file error is the system's own for its error number.
TEST(FaultReasons, EachErrorIsToldInTheSystemsOwnWords) {
    RomDir d;
    // Two links that lead to each other: following either one never reaches a file, and the system
    // gives up with its error for too many links.
    fs::create_symlink("loop.b", d.dir / "loop.a");
    fs::create_symlink("loop.a", d.dir / "loop.b");
    struct Case {
        std::vector<std::string> args;
        // The name is expected exactly as typed. The 256-byte name is one byte over the usual
        // limit of 255 for a single path part, so the system itself refuses it.
        std::string named, reason;
    } cases[] = {
        {{"DARK", "rom.bin", "rom.bin/out.rom"}, "rom.bin/out.rom", "Not a directory"},
        {{"DARK", "rom.bin/x.rom", "out.rom"}, "rom.bin/x.rom", "Not a directory"},
        {{"INFO", "loop.a"}, "loop.a", "Too many levels of symbolic links"},
        {{"DARK", "rom.bin", "loop.a"}, "loop.a", "Too many levels of symbolic links"},
        {{"DARK", "rom.bin", std::string(256, 'n')}, std::string(256, 'n'), "File name too long"},
    };
    // One snapshot serves all cases, because none of them may change the directory that they
    // share.
    const auto before = d.dir.entries();
    for (const Case& c : cases) {
        // Cut to 20 characters so that the long name does not fill the trace.
        SCOPED_TRACE(c.args[0] + " " + c.named.substr(0, 20));
        const ProcessResult r = run_zozo(c.args, d.dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.ends_with(file_error(c.named, c.reason))) << r.out;
        EXPECT_EQ(d.dir.entries(), before);
    }
}

// A read-only file system, mounted in a mount namespace of the run's own: as
// the output's folder, and as the current folder, where the work files go.
TEST(FaultReasons, AReadOnlyFileSystemIsCalledThat) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    const std::string unshare = find_tool("unshare");
    if (unshare.empty()) GTEST_SKIP() << "unshare is not installed";
    RomDir d;
    fs::create_directory(d.dir / "ro");
    // The mount lives in the namespace that unshare -m makes and is gone when that process ends,
    // so it has to be repeated for each run. The name "ro" is relative, which ties these commands
    // to the temporary directory, and && stops them if mounting fails.
    const std::string mount = "mount -t tmpfs -o ro zozo-test ro && ";
    const std::string zozo = std::string("'") + ZOZO_BINARY + "'";
    // Tries the mount alone first. Even root may be denied it, for example in a container, and the
    // test is then skipped instead of failing for a reason outside the program.
    const ProcessResult probe = run_process(unshare, {"-m", "sh", "-c", mount + "true"}, d.dir.path());
    if (probe.exit_code != 0) GTEST_SKIP() << "cannot mount here: " << probe.err;
    const ProcessResult out = run_process(
        unshare, {"-m", "sh", "-c", mount + "exec " + zozo + " DARK rom.bin ro/out.rom -n"}, d.dir.path());
    EXPECT_EQ(out.exit_code, 2);
    EXPECT_EQ(out.out, file_error("ro/out.rom", "Read-only file system"));
    // Changes into ro after the mount, so the shell stands on the read-only file system. The input
    // and output lie one level up in the ordinary folder, which leaves the work file as the only
    // thing that cannot be made.
    const ProcessResult cwd = run_process(
        unshare, {"-m", "sh", "-c", mount + "cd ro && exec " + zozo + " DARK ../rom.bin ../out.rom -n"}, d.dir.path());
    EXPECT_EQ(cwd.exit_code, 2);
    EXPECT_EQ(cwd.out, file_error("DROVWORK.TMP",
                                  "Read-only file system; work files are made in the current folder, so ZOZO must "
                                  "run from a folder it may write to"));
    EXPECT_EQ(d.dir.entries(), (std::vector<std::string>{"ro", "rom.bin"}));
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
        // Renaming a new file over an old one asks for write permission on the folder, not on the
        // file. The expected result follows the file's own mode for this user instead, so 0444
        // protects even a file that the user owns.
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
        ASSERT_EQ(::chmod((d.dir / "rom.bin").c_str(), 0644), 0);
        write_file(d.dir / "out.rom", std::string("earlier image"));
        ASSERT_EQ(::chown((d.dir / "out.rom").c_str(), c.owner, c.owner == 0 ? 0 : nogroup), 0);
        ASSERT_EQ(::chmod((d.dir / "out.rom").c_str(), c.mode), 0);
        ChildOptions as_nobody;
        as_nobody.run_as = {nobody, nogroup};
        const ChildResult r = run_supervised({"DARK", "rom.bin", "out.rom", "-n"}, d.dir.path(), as_nobody);
        const struct stat st = lstat_of(d.dir / "out.rom");
        // The owner is compared only when the file was kept: a process without root's rights can't
        // give a new file to root, so replacing root's 0666 file need not preserve it.
        if (c.replaced) {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_EQ(read_file(d.dir / "out.rom").size(), kImageSize);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        } else {
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.out, file_error("out.rom", "Permission denied"));
            // The 13 bytes of "earlier image"; an image would have kImageSize bytes and an emptied
            // file none.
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
        // The mode expected afterwards: the permission bits stay and the set-ID bits go, so 06755
        // becomes 0755 and 04750 becomes 0750.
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
        // Only root may write to a file of mode 0444 regardless of its permissions; for other
        // users the run would be refused.
        if (c.mode == 0444 && ::geteuid() != 0) continue;
        RomDir d;
        write_file(d.dir / "out.rom", std::string("earlier image"));
        if (c.foreign_owner) {
            ASSERT_EQ(::chown((d.dir / "out.rom").c_str(), 1234, 4321), 0);
        }
        // Must follow the chown, since Linux clears the set-ID bits of an executable file when its
        // owner changes, and the 04750 case would then start without the bit it is meant to lose.
        ASSERT_EQ(::chmod((d.dir / "out.rom").c_str(), c.mode), 0);
        const ProcessResult r = run_zozo({"DARK", "rom.bin", "out.rom", "-s"}, d.dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        const struct stat st = lstat_of(d.dir / "out.rom");
        EXPECT_EQ(read_file(d.dir / "out.rom").size(), kImageSize);
        EXPECT_EQ(st.st_mode & 07777, c.kept);
        if (c.foreign_owner) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 4321u);
        }
    }
}

// The unfinished output has a name of its own beside the output, cut so that
// it fits the system's limit for a name: outputs of up to 255 bytes work.
TEST(FaultSizes, OutputNamesUpToTheLongestNameWork) {
    RomDir d;
    const ProcessResult ref = run_zozo({"DARK", "rom.bin", "ref.rom", "-s"}, d.dir.path());
    ASSERT_EQ(ref.exit_code, 0);
    const Bytes expected = read_file(d.dir / "ref.rom");
    std::string accents;
    while (accents.size() < 254) accents += "\xc3\xa9";  // 127 two-byte characters
    // The lengths are 248, 249, 255, 254 and 255 bytes. The leading "x" moves the two-byte
    // characters from even to odd offsets, so wherever a name is cut, one of the last two has the
    // cut inside a character.
    for (const std::string& name : {std::string(248, 'a'), std::string(249, 'b'), std::string(255, 'c'), accents,
                                    "x" + accents}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const ProcessResult r = run_zozo({"DARK", "rom.bin", name, "-s"}, d.dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(read_file(d.dir / name), expected);
        // Over an earlier file of that name too.
        const ProcessResult again = run_zozo({"DARK", "rom.bin", name, "-s"}, d.dir.path());
        EXPECT_EQ(again.exit_code, 0) << again.out;
        std::vector<std::string> expected_entries{name, "ref.rom", "rom.bin"};
        // The tested name sorts before ref.rom in some rounds and after rom.bin in others, so its
        // place can't be fixed in the list.
        std::sort(expected_entries.begin(), expected_entries.end());
        EXPECT_EQ(d.dir.entries(), expected_entries);
        // Clears the way for the next name, whose listing expects just its own output beside the
        // two fixed files.
        fs::remove(d.dir / name);
    }
}

TEST(FaultSizes, AnInputOf4GiBOrMoreIsRefusedWhereItsSizeIsTaken) {
    const std::string too_large = "File too large: 4 GiB or more is not supported";
    struct Case {
        std::vector<std::string> args;
        // Where two inputs are too large, as in the last case, the one named is the first on the
        // command line.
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
    // Exactly 4294967296 bytes, the smallest size that must be refused. Its low 32 bits are all
    // zero, so a size cut to 32 bits would make the file look empty. LL is needed because the
    // shift would overflow an int.
    ASSERT_EQ(::truncate((d.dir / "big.bin").c_str(), 4LL << 30), 0);
    write_file(d.dir / "huge.bin", Bytes{});
    // 5368709127 bytes. Cut to 32 bits this would be 1073741831, a believable size that no test
    // for an empty file would catch.
    ASSERT_EQ(::truncate((d.dir / "huge.bin").c_str(), (5LL << 30) + 7), 0);
    const auto before = d.dir.entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProcessResult r = run_zozo(c.args, d.dir.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.ends_with(file_error(c.named, too_large))) << r.out;
        EXPECT_EQ(d.dir.entries(), before);
    }
}

}  // namespace
}  // namespace zozo::test
