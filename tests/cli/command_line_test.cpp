#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace zozo::cli {
namespace {

using Args = std::vector<std::string>;

struct SyntaxCase {
    const char* what;
    Args args;
    bool rejected;
};

TEST(CommandLine, AcceptsAndRejectsForms) {
    const std::string name129(129, 'f');
    const std::string name4096(4096, 'f');
    const std::string name4097(4097, 'f');
    const SyntaxCase cases[] = {
        {"empty command line", {}, true},
        {"switches only", {"-s"}, true},
        {"help alone", {"-h"}, false},
        {"question mark help", {"/?"}, false},
        {"help with a letter after it", {"-hx"}, true},
        {"keyword in lower case", {"dark", "a", "b"}, false},
        {"keyword in mixed case", {"Logo", "a", "b", "c"}, false},
        {"verbose with a letter after it", {"DARK", "a", "b", "-vx"}, true},
        {"batch with a digit after it", {"DARK", "a", "b", "-b1"}, true},
        {"lone dash", {"DARK", "a", "b", "-"}, true},
        {"unknown letter", {"DARK", "a", "b", "-q"}, true},
        {"-ld with anything after it", {"LOGO", "a", "b", "c", "-ldxyz"}, false},
        {"-lp with anything after it", {"LOGO", "a", "b", "c", "-lp!"}, false},
        {"-id empty", {"USER", "a", "-id"}, true},
        {"-id five characters", {"USER", "a", "-idABCDE"}, true},
        {"-r three digits", {"USER", "a", "-r123"}, true},
        {"-r no digits", {"USER", "a", "-r"}, true},
        {"-r not hex", {"USER", "a", "-rg"}, true},
        {"-ent nine digits", {"USER", "a", "-ent123456789"}, true},
        {"-ent eight digits", {"USER", "a", "-ent12345678"}, false},
        {"E without a known name", {"USER", "a", "-exyz"}, true},
        {"-etim three digits", {"USER", "a", "-etim100"}, true},
        {"-lx without digits", {"LOGO", "a", "b", "c", "-lx"}, true},
        {"-lx with a minus sign", {"LOGO", "a", "b", "c", "-lx-5"}, true},
        {"-ltim empty", {"USER", "a", "-ltim"}, true},
        {"USER with two files", {"USER", "a", "b"}, true},
        {"DARK with only the ROM file", {"DARK", "a"}, true},
        {"DARK with three files", {"DARK", "a", "b", "c"}, false},
        {"fourth file argument", {"LOGO", "a", "b", "c", "d"}, true},
        {"file argument of 129 bytes", {"DARK", name129, "b"}, false},
        {"file argument of 4096 bytes", {"DARK", "a", name4096}, false},
        {"file argument of 4097 bytes", {"DARK", name4097, "b"}, true},
        {"file name before the keyword", {"rom.bin", "DARK", "a", "b"}, true},
        {"unknown switch then help", {"-q", "-h"}, true},
        {"absolute path as file argument", {"DARK", "/home/me/bios.rom", "/tmp/out.rom"}, false},
        {"absolute path before the keyword", {"/home/me/bios.rom", "DARK", "a", "b"}, true},
        {"slash switch", {"DARK", "a", "b", "/V"}, false},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.has(SyntaxError), c.rejected) << c.what;
    }
    // Help wins over a later rejected switch; a rejected switch before -h hides it.
    EXPECT_TRUE(parse_command_line({"-h", "-q"}).has(Help));
    EXPECT_FALSE(parse_command_line({"-q", "-h"}).has(Help));
}

TEST(CommandLine, StoresSwitchValues) {
    CommandLine cl = parse_command_line({"USER", "rom", "mod", "out", "-idA", "-rff", "-ent0000ABCD", "-ETIM10",
                                         "-etyp4", "-la7c00", "-ltim9"});
    ASSERT_FALSE(cl.has(SyntaxError));
    const CommandOptions& o = cl.options;
    EXPECT_EQ(o.usercode_id, (std::array<std::uint8_t, 4>{'A', ' ', ' ', ' '}));
    EXPECT_EQ(o.revision, 0xFF);
    EXPECT_EQ(o.entry_point, 0xABCDu);
    EXPECT_EQ(o.exec_time, 0x10);  // hexadecimal: sixteen
    EXPECT_EQ(o.exec_type, 4);
    EXPECT_EQ(o.load_address, 0x7C00u);
    EXPECT_EQ(o.load_time, 9);

    CommandLine four = parse_command_line({"USER", "rom", "-idab1Z"});
    EXPECT_EQ(four.options.usercode_id, (std::array<std::uint8_t, 4>{'a', 'b', '1', 'Z'}));

    struct {
        const char* arg;
        std::uint16_t value;
    } decimals[] = {{"-lx65536", 0}, {"-lx65537", 1}, {"-lx639", 639}, {"-lx4294967297", 1}};
    for (const auto& d : decimals) {
        CommandLine lx = parse_command_line({"LOGO", "a", "b", "c", d.arg});
        ASSERT_FALSE(lx.has(SyntaxError)) << d.arg;
        EXPECT_EQ(lx.options.logo_x, d.value) << d.arg;
        EXPECT_EQ(lx.options.logo_y, 0xFFFF) << d.arg;
    }

    CommandLine last_wins = parse_command_line({"USER", "rom", "-r1", "-r2", "-LY12", "-ly34", "-LD", "-Lp"});
    EXPECT_EQ(last_wins.options.revision, 2);
    EXPECT_EQ(last_wins.options.logo_y, 34);
    EXPECT_TRUE(last_wins.options.preview);
    EXPECT_TRUE(last_wins.options.custom_palette);

    CommandLine defaults = parse_command_line({"USER", "rom"});
    EXPECT_EQ(defaults.options.load_time, 5);
    EXPECT_EQ(defaults.options.usercode_id, (std::array<std::uint8_t, 4>{' ', ' ', ' ', ' '}));
    EXPECT_FALSE(defaults.options.preview);
}

TEST(CommandLine, SetsModeFlagsAndNames) {
    struct {
        Args args;
        RunMode mode;
        const char* rom;
        const char* second;
        const char* output;
        bool pgx;
        bool tmp;
    } cases[] = {
        {{"LOGO", "r", "b", "o"}, RunMode::Logo, "r", "b", "o", true, true},
        {{"DARK", "r", "o", "ignored"}, RunMode::Dark, "r", nullptr, "o", false, true},
        {{"VGA", "r", "v", "o"}, RunMode::Vga, "r", "v", "o", false, true},
        {{"USER", "r", "u", "o"}, RunMode::UserAdd, "r", "u", "o", false, false},
        {{"-v", "USER", "-s", "r"}, RunMode::UserList, "r", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        ASSERT_FALSE(cl.has(SyntaxError)) << c.args[0];
        EXPECT_EQ(cl.mode, c.mode);
        EXPECT_EQ(cl.rom_name.value_or("-"), c.rom ? c.rom : "-");
        EXPECT_EQ(cl.second_name.value_or("-"), c.second ? c.second : "-");
        EXPECT_EQ(cl.output_name.value_or("-"), c.output ? c.output : "-");
        EXPECT_EQ(cl.pgx_name.has_value(), c.pgx);
        EXPECT_EQ(cl.tmp_name.has_value(), c.tmp);
        if (c.pgx) {
            EXPECT_EQ(*cl.pgx_name, "DROVWORK.PGX");
        }
        if (c.tmp) {
            EXPECT_EQ(*cl.tmp_name, "DROVWORK.TMP");
        }
    }
    CommandLine user_add = parse_command_line({"USER", "r", "u", "o"});
    EXPECT_TRUE(user_add.has(NeedRom) && user_add.has(NeedSecondInput) && user_add.has(NeedOutput));
    CommandLine flags = parse_command_line({"DARK", "r", "o", "-s", "/N", "-V", "/b"});
    EXPECT_TRUE(flags.has(Silent) && flags.has(NoBanner) && flags.has(Verbose) && flags.has(Batch));
}

}  // namespace
}  // namespace zozo::cli
