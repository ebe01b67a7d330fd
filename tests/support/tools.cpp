/*
 * Finds out what the machine offers, so that tests can be skipped where a program or symbolic
 * links are lacking. find_tool walks the PATH directories in order and returns the first runnable
 * match, trying each suffix in one directory before moving to the next.
 */
#include "support/tools.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <sstream>
#include <vector>

namespace zozo::test {

namespace {

#ifdef _WIN32
constexpr char path_separator = ';';
// A program is found by its name as given or with the usual extension.
const std::vector<std::string> program_suffixes = {"", ".exe"};
bool runnable(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}
#else
constexpr char path_separator = ':';
const std::vector<std::string> program_suffixes = {""};
bool runnable(const std::filesystem::path& p) { return ::access(p.c_str(), X_OK) == 0; }
#endif

}  // namespace

std::string find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, path_separator);) {
        // An empty PATH entry is passed over, so the current directory is not searched on its
        // account.
        if (dir.empty()) continue;
        for (const std::string& suffix : program_suffixes) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / (name + suffix);
            if (runnable(candidate)) return candidate.string();
        }
    }
    return {};
}

bool symlinks_work(const std::filesystem::path& dir) {
    const std::filesystem::path probe = dir / "symlink-probe";
    std::error_code ec;
    // The target need not exist, because is_symlink looks at the link itself. The result is kept
    // in `made` before remove reuses `ec`.
    std::filesystem::create_symlink("symlink-target", probe, ec);
    const bool made = !ec && std::filesystem::is_symlink(probe, ec);
    std::filesystem::remove(probe, ec);
    return made;
}

}  // namespace zozo::test
