#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "ops/errors.hpp"
#include "ops/failures.hpp"
#include "ops/options.hpp"

namespace zozo::cli {
namespace {

using Args = std::vector<std::string>;

// `rejected` is the expected state of the SyntaxError flag; `what` takes no part in the check and
// only labels a failure.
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
        {"DARK with three files: the third would be written over", {"DARK", "a", "b", "c"}, true},
        {"-dither and -fit", {"LOGO", "a", "b", "c", "-dither", "/FIT", "-Dither"}, false},
        {"-dither with a letter after it", {"LOGO", "a", "b", "c", "-ditherx"}, true},
        {"-fi", {"LOGO", "a", "b", "c", "-fi"}, true},
        {"fourth file argument", {"LOGO", "a", "b", "c", "d"}, true},
        {"file argument of 129 bytes", {"DARK", name129, "b"}, false},
        {"file argument of 4096 bytes", {"DARK", "a", name4096}, false},
        {"file argument of 4097 bytes", {"DARK", name4097, "b"}, true},
        {"file name before the keyword", {"rom.bin", "DARK", "a", "b"}, true},
        {"unknown switch then help", {"-q", "-h"}, true},
        {"absolute path as file argument", {"DARK", "/home/me/bios.rom", "/tmp/out.rom"}, false},
        {"absolute path before the keyword", {"/home/me/bios.rom", "DARK", "a", "b"}, true},
        {"slash switch", {"DARK", "a", "b", "/V"}, false},
        {"GETUSER with its ID", {"GETUSER", "a", "b", "-idNIC1"}, false},
        {"DELUSER without an ID", {"DELUSER", "a", "b"}, true},
        {"GETUSER with the place of several", {"getuser", "a", "b", "-idX", "-AT2"}, false},
        {"-at empty", {"GETUSER", "a", "b", "-idX", "-at"}, true},
        {"-at zero", {"GETUSER", "a", "b", "-idX", "-at0"}, true},
        {"EXTRACT with its folder", {"EXTRACT", "a", "out"}, false},
        {"EXTRACT with three files", {"EXTRACT", "a", "out", "c"}, true},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.has(SyntaxError), c.rejected) << c.what;
    }
    // Help wins over a later rejected switch; a rejected switch before -h hides it.
    EXPECT_TRUE(parse_command_line({"-h", "-q"}).has(Help));
    EXPECT_FALSE(parse_command_line({"-q", "-h"}).has(Help));
}

TEST(CommandLine, DetailNamesTheFirstRejectedArgumentAndWhy) {
    const std::string name4097(4097, 'f');
    const struct {
        Args args;
        std::string detail;
    } cases[] = {
        // switches
        {{"DARK", "a", "b", "-"}, "-: the switch letter is missing"},
        {{"DARK", "a", "b", "-q"}, "-q: unknown switch letter"},
        {{"DARK", "a", "b", "-Vx"}, "-Vx: -v takes no value"},
        {{"-b1", "DARK", "a", "b"}, "-b1: -b takes no value"},
        {{"-?x"}, "-?x: -? takes no value"},
        {{"USER", "a", "-exyz"}, "-exyz: unknown switch (-ent, -etim or -etyp)"},
        {{"USER", "a", "-E"}, "-E: unknown switch (-ent, -etim or -etyp)"},
        {{"LOGO", "a", "b", "c", "-lt5"}, "-lt5: unknown switch (-la, -ld, -lp, -ltim, -lx or -ly)"},
        {{"USER", "a", "-ix"}, "-ix: unknown switch (-id)"},
        {{"LOGO", "a", "b", "c", "-dith"}, "-dith: unknown switch (-dither)"},
        {{"LOGO", "a", "b", "c", "-fitx"}, "-fitx: unknown switch (-fit)"},
        {{"USER", "a", "-id"}, "-id: an ID has 1 to 4 characters"},
        {{"USER", "a", "-idTOOLONG"}, "-idTOOLONG: an ID has 1 to 4 characters"},
        // hex values: empty, holding another character, too long
        {{"USER", "a", "-r"}, "-r: -r needs a value of 1 to 2 hex digits"},
        {{"USER", "a", "-rg"}, "-rg: -r takes only hex digits (0-9, A-F), 1 to 2 of them"},
        {{"USER", "a", "-r123"}, "-r123: -r takes at most 2 hex digits"},
        {{"USER", "a", "-ent"}, "-ent: -ent needs a value of 1 to 8 hex digits"},
        {{"USER", "a", "-ent123456789"}, "-ent123456789: -ent takes at most 8 hex digits"},
        {{"USER", "a", "-LA0x7C00"}, "-LA0x7C00: -la takes only hex digits (0-9, A-F), 1 to 8 of them"},
        {{"USER", "a", "-etim100"}, "-etim100: -etim takes at most 2 hex digits"},
        {{"USER", "a", "-etypz"}, "-etypz: -etyp takes only hex digits (0-9, A-F), 1 to 2 of them"},
        {{"USER", "a", "-ltim"}, "-ltim: -ltim needs a value of 1 to 2 hex digits"},
        // decimal values
        {{"LOGO", "a", "b", "c", "-lx"}, "-lx: -lx needs a value of decimal digits"},
        {{"LOGO", "a", "b", "c", "-lx-5"}, "-lx-5: -lx takes only decimal digits, no sign"},
        {{"LOGO", "a", "b", "c", "-ly+5"}, "-ly+5: -ly takes only decimal digits, no sign"},
        // an empty value with a valid value as the next argument
        {{"LOGO", "a", "b", "c", "-lx", "10"}, "-lx: the value follows the switch without a space, as in -lx10"},
        {{"USER", "a", "-r", "ff"}, "-r: the value follows the switch without a space, as in -rff"},
        {{"USER", "a", "-la", "7c00"}, "-la: the value follows the switch without a space, as in -la7c00"},
        {{"USER", "a", "-r", "fff"}, "-r: -r needs a value of 1 to 2 hex digits"},
        {{"LOGO", "a", "b", "-lx", "c"}, "-lx: -lx needs a value of decimal digits"},
        // long options
        {{"--HELP"}, "--HELP: not an option (--help, --version, --json, --dry-run or --)"},
        {{"DARK", "a", "b", "--verbose"}, "--verbose: not an option (--help, --version, --json, --dry-run or --)"},
        {{"INFO", "a", "--Json"}, "--Json: not an option (--help, --version, --json, --dry-run or --)"},
        // a dry run of a function that writes no ROM image
        {{"--dry-run", "INFO", "a"}, "--dry-run: INFO writes no ROM image, so there is nothing to try"},
        {{"USER", "a", "--dry-run"}, "--dry-run: USER with one file writes no ROM image, so there is nothing to try"},
        {{"GETLOGO", "a", "b", "--dry-run"}, "--dry-run: GETLOGO writes no ROM image, so there is nothing to try"},
        {{"GETVGA", "a", "b", "--dry-run"}, "--dry-run: GETVGA writes no ROM image, so there is nothing to try"},
        {{"GETUSER", "a", "b", "-idA", "--dry-run"}, "--dry-run: GETUSER writes no ROM image, so there is nothing to try"},
        {{"EXTRACT", "a", "b", "--dry-run"}, "--dry-run: EXTRACT writes no ROM image, so there is nothing to try"},
        {{"--dry-run", "DARK", "a"}, "DARK needs a ROM file and an output file"},
        {{"--", "--", "DARK", "a", "b"}, "--: the function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER) comes first"},
        // the keyword and file arguments
        {{"rom.bin", "DARK", "a", "b"}, "rom.bin: the function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER) comes first"},
        {{"/home/me/bios.rom", "user"}, "/home/me/bios.rom: the function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER) comes first"},
        {{"DRAK", "a", "b"}, "DRAK: not a function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER)"},
        {{"rom.bin", "out.rom"}, "rom.bin: not a function keyword (DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER)"},
        {{"LOGO", "a", "b", "c", "d"}, "d: too many file arguments (at most three)"},
        {{"DARK", name4097, "b"}, name4097 + ": a file argument has at most 4096 bytes"},
        {{name4097}, name4097 + ": a file argument has at most 4096 bytes"},
        // what is missing after the last argument
        {{}, "no function given"},
        {{"-s", "-v"}, "no function given"},
        {{"DARK"}, "DARK needs a ROM file and an output file"},
        {{"dark", "a"}, "DARK needs a ROM file and an output file"},
        {{"LOGO", "a", "b"}, "LOGO needs a ROM file, a BMP file and an output file"},
        {{"VGA", "a"}, "VGA needs a ROM file, a VGA BIOS file and an output file"},
        {{"USER"}, "USER needs a ROM file"},
        {{"USER", "a", "b"}, "USER with two files: adding needs an output file too"},
        {{"DARK", "sample.rom", "mylogo.bmp", "bios-new.rom"},
         "bios-new.rom: DARK takes two files, the ROM file and the output file"},
        {{"GETUSER", "a"}, "GETUSER needs a ROM file and a file to write"},
        {{"GETUSER", "a", "b"}, "GETUSER needs -id<ID>, the ID of the usercode module"},
        {{"DELUSER", "a", "b", "-at2"}, "DELUSER needs -id<ID>, the ID of the usercode module"},
        {{"EXTRACT", "a"}, "EXTRACT needs a ROM file and a folder to make"},
        {{"EXTRACT", "a", "b", "c"}, "c: EXTRACT takes two files, the ROM file and the folder to make"},
        // the place among modules of one ID
        {{"GETUSER", "a", "b", "-idX", "-ax"}, "-ax: unknown switch (-at)"},
        {{"GETUSER", "a", "b", "-idX", "-at0"}, "-at0: -at counts from 1"},
        {{"GETUSER", "a", "b", "-idX", "-at-1"}, "-at-1: -at takes only decimal digits, no sign"},
        {{"GETUSER", "a", "b", "-idX", "-at4294967296"}, "-at4294967296: -at takes a number from 1 to 4294967295"},
        {{"GETUSER", "a", "b", "-idX", "-at", "2"}, "-at: the value follows the switch without a space, as in -at2"},
        // the first rejected argument is the one named
        {{"DARK", "a", "-q", "-vx"}, "-q: unknown switch letter"},
        {{"-q"}, "-q: unknown switch letter"},
        {{"DARK", "-q"}, "-q: unknown switch letter"},
        {{"-q", "-h"}, "-q: unknown switch letter"},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        const std::string what = c.detail.substr(0, 60);
        EXPECT_TRUE(cl.has(SyntaxError)) << what;
        EXPECT_EQ(cl.syntax_detail, c.detail) << what;
    }
    EXPECT_EQ(parse_command_line({"DARK", "a", "b"}).syntax_detail, "");
}

TEST(CommandLine, SlashStartsASwitchOnlyWithoutAFurtherSlash) {
    const struct {
        Args args;
        Args files;
        bool preview;
        bool verbose;
    } cases[] = {
        {{"USER", "/ld_test/bios.rom"}, {"/ld_test/bios.rom"}, false, false},
        {{"DARK", "/v/a.rom", "/lp/"}, {"/v/a.rom", "/lp/"}, false, false},
        {{"USER", "/idAB/C", "/ld", "/V"}, {"/idAB/C"}, true, true},
        {{"LOGO", "a", "b", "c", "/LDx", "/v"}, {"a", "b", "c"}, true, true},
        {{"DARK", "/q", "/"}, {"/q", "/"}, false, false},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        ASSERT_FALSE(cl.has(SyntaxError)) << c.args[1] << ": " << cl.syntax_detail;
        EXPECT_EQ(cl.positional, c.files) << c.args[1];
        EXPECT_EQ(cl.options.preview, c.preview) << c.args[1];
        EXPECT_EQ(cl.has(Verbose), c.verbose) << c.args[1];
    }
    EXPECT_EQ(ops::descriptor_values(parse_command_line({"USER", "/idAB/C"}).options.user).usercode_id,
              (std::array<std::uint8_t, 4>{' ', ' ', ' ', ' '}));
}

TEST(CommandLine, LongOptionsAndTheEndOfSwitches) {
    CommandLine help = parse_command_line({"--help"});
    EXPECT_TRUE(help.has(Help));
    EXPECT_FALSE(help.has(SyntaxError));

    // --version, like -h, needs no function and wins over a later rejected argument.
    CommandLine version = parse_command_line({"--version"});
    EXPECT_TRUE(version.has(Version));
    EXPECT_FALSE(version.has(SyntaxError));
    EXPECT_TRUE(parse_command_line({"--version", "-q"}).has(Version));
    EXPECT_FALSE(parse_command_line({"-q", "--version"}).has(Version));

    // After "--" switches and long options are file arguments or the keyword.
    CommandLine dashed = parse_command_line({"-v", "--", "DARK", "-x.rom", "--help"});
    ASSERT_FALSE(dashed.has(SyntaxError)) << dashed.syntax_detail;
    EXPECT_EQ(dashed.function, ops::Function::dark);
    EXPECT_EQ(dashed.rom_name.value_or(""), "-x.rom");
    EXPECT_EQ(dashed.output_name.value_or(""), "--help");
    EXPECT_TRUE(dashed.has(Verbose));
    EXPECT_FALSE(dashed.has(Help));
    CommandLine late = parse_command_line({"USER", "a", "--", "/V", "--"});
    EXPECT_EQ(late.positional, (Args{"a", "/V", "--"}));
    EXPECT_FALSE(late.has(Verbose));

    // --json holds wherever it stands before "--", also behind a rejected
    // argument; after "--" it is a file name.
    const struct {
        Args args;
        bool json;
    } json_cases[] = {
        {{"--json", "INFO", "a"}, true},
        {{"INFO", "a", "--json"}, true},
        {{"DARK", "a", "-q", "--json"}, true},
        {{"-q", "--", "--json"}, false},
        {{"DARK", "--", "a", "--json"}, false},
        {{"INFO", "a", "--JSON"}, false},
    };
    for (const auto& c : json_cases) EXPECT_EQ(parse_command_line(c.args).has(Json), c.json) << c.args.back();
    CommandLine dry = parse_command_line({"LOGO", "a", "b", "c", "--dry-run"});
    EXPECT_FALSE(dry.has(SyntaxError)) << dry.syntax_detail;
    EXPECT_TRUE(dry.has(DryRun));
}

TEST(CommandLine, StoresSwitchValues) {
    CommandLine cl = parse_command_line({"USER", "rom", "mod", "out", "-idA", "-rff", "-ent0000ABCD", "-ETIM10",
                                         "-etyp4", "-la7c00", "-ltim9"});
    ASSERT_FALSE(cl.has(SyntaxError));
    const ops::UserOptions& o = cl.options.user;
    EXPECT_EQ(o.id, (std::array<std::uint8_t, 4>{'A', ' ', ' ', ' '}));
    EXPECT_EQ(o.revision, 0xFF);
    EXPECT_EQ(o.entry_point, 0xABCDu);
    EXPECT_EQ(o.exec_time, 0x10);  // hexadecimal: sixteen
    EXPECT_EQ(o.exec_type, 4);
    EXPECT_EQ(o.load_address, 0x7C00u);
    EXPECT_EQ(o.load_time, 9);

    CommandLine four = parse_command_line({"USER", "rom", "-idab1Z"});
    EXPECT_EQ(four.options.user.id, (std::array<std::uint8_t, 4>{'a', 'b', '1', 'Z'}));

    struct {
        const char* arg;
        std::uint16_t value;
    } decimals[] = {{"-lx65536", 0}, {"-lx65537", 1}, {"-lx639", 639}, {"-lx4294967297", 1}};
    for (const auto& d : decimals) {
        CommandLine lx = parse_command_line({"LOGO", "a", "b", "c", d.arg});
        ASSERT_FALSE(lx.has(SyntaxError)) << d.arg;
        EXPECT_EQ(lx.options.logo.x, d.value) << d.arg;
        EXPECT_EQ(lx.options.logo.y, std::nullopt) << d.arg;
    }

    CommandLine picture = parse_command_line({"LOGO", "r", "b", "o", "-dither", "/fit"});
    EXPECT_TRUE(picture.options.logo.dither);
    EXPECT_TRUE(picture.options.logo.fit);
    const ops::LogoOptions plain = parse_command_line({"LOGO", "r", "b", "o"}).options.logo;
    EXPECT_FALSE(plain.dither || plain.fit);

    struct {
        const char* arg;
        std::uint32_t value;
    } places[] = {{"-at1", 1}, {"-at007", 7}, {"-at4294967295", 4294967295u}, {"-at00000000000000000002", 2}};
    for (const auto& p : places) {
        CommandLine at = parse_command_line({"GETUSER", "a", "b", "-idX", p.arg});
        ASSERT_FALSE(at.has(SyntaxError)) << p.arg;
        EXPECT_EQ(at.options.at, p.value) << p.arg;
    }

    CommandLine last_wins = parse_command_line({"USER", "rom", "-r1", "-r2", "-LY12", "-ly34", "-LD", "-Lp"});
    EXPECT_EQ(last_wins.options.user.revision, 2);
    EXPECT_EQ(last_wins.options.logo.y, 34);
    EXPECT_TRUE(last_wins.options.preview);
    EXPECT_TRUE(last_wins.options.logo.custom_palette);

    CommandLine defaults = parse_command_line({"USER", "rom"});
    EXPECT_EQ(ops::descriptor_values(defaults.options.user).load_time, 5);
    EXPECT_EQ(ops::descriptor_values(defaults.options.user).usercode_id, (std::array<std::uint8_t, 4>{' ', ' ', ' ', ' '}));
    EXPECT_FALSE(defaults.options.preview);
}

TEST(CommandLine, SetsModeFlagsAndNames) {
    struct {
        Args args;
        ops::Function mode;
        const char* rom;
        const char* second;
        const char* output;
        bool pgx;
        bool tmp;
    } cases[] = {
        {{"LOGO", "r", "b", "o"}, ops::Function::logo, "r", "b", "o", true, true},
        {{"DARK", "r", "o"}, ops::Function::dark, "r", nullptr, "o", false, true},
        {{"VGA", "r", "v", "o"}, ops::Function::vga, "r", "v", "o", false, true},
        {{"USER", "r", "u", "o"}, ops::Function::user_add, "r", "u", "o", false, false},
        {{"-v", "USER", "-s", "r"}, ops::Function::user_list, "r", nullptr, nullptr, false, false},
        {{"GETUSER", "r", "o", "-idA"}, ops::Function::get_user, "r", nullptr, "o", false, false},
        {{"DELUSER", "r", "o", "-idA"}, ops::Function::del_user, "r", nullptr, "o", false, false},
        {{"EXTRACT", "r", "f"}, ops::Function::extract, "r", nullptr, nullptr, false, false},
    };
    for (const auto& c : cases) {
        CommandLine cl = parse_command_line(c.args);
        ASSERT_FALSE(cl.has(SyntaxError)) << c.args[0];
        EXPECT_EQ(cl.function, c.mode);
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
    EXPECT_EQ(parse_command_line({"EXTRACT", "r", "f"}).folder_name, "f");
    CommandLine user_add = parse_command_line({"USER", "r", "u", "o"});
    EXPECT_TRUE(user_add.has(NeedRom) && user_add.has(NeedSecondInput) && user_add.has(NeedOutput));
    CommandLine flags = parse_command_line({"DARK", "r", "o", "-s", "/N", "-V", "/b"});
    EXPECT_TRUE(flags.has(Silent) && flags.has(NoBanner) && flags.has(Verbose) && flags.has(Batch));
}

// The page takes its fields through the same checks as the command line's
// switches: a value is refused in the same words, or taken as the same value.
TEST(CommandLine, FieldsOfThePageAreTheSwitchesValues) {
    struct {
        ops::Field field;
        const char* value;
    } cases[] = {
        {ops::Field::lx, "-4"},    {ops::Field::lx, "12x"},   {ops::Field::ly, "99999"}, {ops::Field::r, "2AB"},
        {ops::Field::r, "G1"},     {ops::Field::etyp, "4"},   {ops::Field::ltim, "A"},   {ops::Field::la, "123456789"},
        {ops::Field::ent, "7c00"}, {ops::Field::id, "TOOLONG"}, {ops::Field::id, "NIC1"}, {ops::Field::etim, "+1"},
        {ops::Field::at, "0"},     {ops::Field::at, "12"},
    };
    for (const auto& c : cases) {
        const std::string arg = ops::switch_of(c.field) + std::string(c.value);
        SCOPED_TRACE(arg);
        const CommandLine cl = parse_command_line({"USER", "rom", "module", "out", arg});
        ops::Options page;
        std::string refusal;
        try {
            ops::take_field(page, c.field, c.value);
        } catch (const ops::Error&) {
            refusal = ops::report(std::current_exception()).detail;
        }
        EXPECT_EQ(refusal, cl.syntax_detail);
        if (refusal.empty()) {
            EXPECT_EQ(page.logo.x, cl.options.logo.x);
            EXPECT_EQ(page.logo.y, cl.options.logo.y);
            EXPECT_EQ(page.user.revision, cl.options.user.revision);
            EXPECT_EQ(page.user.exec_type, cl.options.user.exec_type);
            EXPECT_EQ(page.user.load_address, cl.options.user.load_address);
            EXPECT_EQ(page.user.entry_point, cl.options.user.entry_point);
            EXPECT_EQ(page.user.id, cl.options.user.id);
            EXPECT_EQ(page.at, cl.options.at);
        }
    }
}

}  // namespace
}  // namespace zozo::cli
