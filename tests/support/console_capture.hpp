#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.hpp"

namespace zozo::test {

// A console writing into memory; `terminal` says what the code under test
// should believe about it.
class ConsoleCapture {
public:
    explicit ConsoleCapture(bool terminal = false) : terminal_(terminal) { file_ = open_memstream(&buf_, &len_); }
    ~ConsoleCapture() {
        std::fclose(file_);
        std::free(buf_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    platform::Console console() const { return platform::Console(file_, terminal_); }
    std::string text() {
        std::fflush(file_);
        return std::string(buf_, len_);
    }

private:
    bool terminal_;
    std::FILE* file_ = nullptr;
    char* buf_ = nullptr;
    std::size_t len_ = 0;
};

}  // namespace zozo::test
