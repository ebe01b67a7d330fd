#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ops/text.hpp"
#include "platform/console.hpp"
#include "support/process.hpp"

namespace zozo::test {

// A console writing into a file of its own temporary directory, opened in
// binary mode on every system; `terminal` says what the code under test
// should believe about it.
class ConsoleCapture {
public:
    explicit ConsoleCapture(bool terminal = false) : terminal_(terminal), file_(open(dir_ / "console")) {
        if (file_ == nullptr) throw std::runtime_error("cannot create the console file");
    }
    ~ConsoleCapture() { std::fclose(file_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    platform::Console console() const { return platform::Console(file_, terminal_); }
    // The same console as the text output of the operations layer's texts.
    ops::TextOut& text_out() { return out_; }
    // Everything written so far; writing goes on at the end.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string all;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) all.append(buf, n);
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    static std::FILE* open(const std::filesystem::path& path) {
#ifdef _WIN32
        return ::_wfopen(path.c_str(), L"w+b");
#else
        return std::fopen(path.c_str(), "w+b");
#endif
    }

    class Out : public ops::TextOut {
    public:
        explicit Out(ConsoleCapture& capture) : capture_(capture) {}
        void write(std::string_view text) override { capture_.console().write(text); }
        void put_text(std::string_view text) override { capture_.console().put_text(text); }
        std::uint8_t image_char(std::uint8_t byte) const override { return capture_.console().image_char(byte); }

    private:
        ConsoleCapture& capture_;
    };

    TempDir dir_;
    bool terminal_;
    std::FILE* file_;
    Out out_{*this};
};

}  // namespace zozo::test
