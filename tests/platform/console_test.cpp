// The console's text: whole lines to a console that takes lines, and file
// names shown safely on a terminal.

#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/console_capture.hpp"

namespace zozo::platform {
namespace {

// Every piece handed to the console, in order.
struct Recorder {
    std::vector<std::string> calls;
    ConsoleLines lines{[this](std::string_view text) { calls.emplace_back(text); }};
};

// True when `text` is whole UTF-8 characters.
bool whole_characters(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > text.size()) return false;
        i += length;
    }
    return true;
}

TEST(ConsoleLines, AnErrorReportGoesOutALineAtATime) {
    Recorder r;
    const Console console(stdout, true, &r.lines);
    console.print("\n");
    console.put_text("nosuch_\xc3\xa9.rom");
    console.print("\n");
    console.put_text("No such file or directory");
    console.print("\nERROR: ");
    console.put_text("File I/O error");
    console.print("\a\n");
    EXPECT_EQ(r.calls, (std::vector<std::string>{"\n", "nosuch_\xc3\xa9.rom\n", "No such file or directory\n",
                                                 "ERROR: File I/O error\a\n"}));
    // An unfinished line (a prompt) waits for the flush; nothing is left then.
    console.print("Press any key to continue");
    console.print(" (%d of %d)", 1, 4);
    EXPECT_EQ(r.calls.size(), 4u);
    console.flush();
    console.flush();
    EXPECT_EQ(r.calls.back(), "Press any key to continue (1 of 4)");
    EXPECT_EQ(r.calls.size(), 5u);
    // Several lines in one print: one call each.
    console.print("a\nb\n\nc");
    console.flush();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"\n", "nosuch_\xc3\xa9.rom\n", "No such file or directory\n",
                                                 "ERROR: File I/O error\a\n", "Press any key to continue (1 of 4)",
                                                 "a\n", "b\n", "\n", "c"}));
}

TEST(ConsoleLines, ALineLongerThanTheBufferIsCutBetweenCharacters) {
    for (const std::string character : {"x", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x92\xbe"}) {
        SCOPED_TRACE(character.size());
        std::string line;
        while (line.size() < 3 * ConsoleLines::capacity + 5) line += character;
        Recorder r;
        const Console console(stdout, false, &r.lines);
        console.print("%s", line.c_str());
        console.put_text(line);
        console.print("\n");
        std::string joined;
        for (const std::string& call : r.calls) {
            EXPECT_LE(call.size(), ConsoleLines::capacity);
            EXPECT_TRUE(whole_characters(call));
            joined += call;
        }
        EXPECT_EQ(joined, line + line + "\n");
        EXPECT_EQ(r.calls.back().back(), '\n');
    }
}

TEST(ConsoleText, FormatCharactersInNamesShowAsQuestionMarksOnATerminalOnly) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"evil\xe2\x80\xaemor.exe", "evil?mor.exe"},
        {"\xe2\x81\xa6" "a\xe2\x81\xa9\xe2\x80\x8e\xe2\x80\x8f.rom", "?a???.rom"},
        {"l\xe2\x80\xa8p\xe2\x80\xa9\xef\xbb\xbf.rom", "l?p??.rom"},
        {"caf\xc3\xa9\xe2\x80\xb0.rom", "caf\xc3\xa9\xe2\x80\xb0.rom"},
        {"ctl\x1b[2J\x7f\xc2\x9b.rom", "ctl?[2J??.rom"},
    };
    for (const auto& c : cases) {
        test::ConsoleCapture terminal(true), file(false);
        terminal.console().put_text(c.name);
        file.console().put_text(c.name);
        EXPECT_EQ(terminal.text(), c.shown);
        EXPECT_EQ(file.text(), c.name);
    }
    for (const std::uint32_t format : {0xADu, 0x61Cu, 0x200Bu, 0x202Au, 0x2066u, 0x206Fu, 0xFEFFu, 0xE0001u, 0xE007Fu})
        EXPECT_TRUE(is_format_character(format)) << std::hex << format;
    for (const std::uint32_t other : {0x41u, 0xE9u, 0x2010u, 0x2030u, 0x2070u, 0xFFFDu, 0x1F4BEu, 0xE0080u})
        EXPECT_FALSE(is_format_character(other)) << std::hex << other;
}

}  // namespace
}  // namespace zozo::platform
