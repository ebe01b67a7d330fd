#pragma once

// External programs and files some tests need. A test that lacks one is
// skipped with the same rule everywhere: the program must be on PATH, the
// file must exist.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zozo::test {

// The path of program `name` on PATH; "" when there is none.
std::string find_tool(const std::string& name);

// True when a symbolic link can be made in `dir` (not under wine, nor on
// Windows without the right to make them); the probe is removed again.
bool symlinks_work(const std::filesystem::path& dir);

}  // namespace zozo::test

// Declares `var` as the path of program `name`; skips the test without it.
#define ZOZO_REQUIRE_TOOL(var, name)                           \
    const std::string var = ::zozo::test::find_tool(name);     \
    if (var.empty()) GTEST_SKIP() << (name) << " is not installed"

// Skips the test unless symbolic links can be made in `dir`.
#define ZOZO_REQUIRE_SYMLINKS(dir) \
    if (!::zozo::test::symlinks_work(dir)) GTEST_SKIP() << "symbolic links cannot be made here"

// Skips the test unless the file `path` exists (data from a Debian package).
#define ZOZO_REQUIRE_FILE(path) \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << (path) << " is not installed"
