// LOGO runs of the built tool: the converted, compressed logo in the output,
// the preview switches, and the failures of the conversion.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/image_reader.hpp"
#include "support/palette_bmp_converter.hpp"
#include "module_run_helpers.hpp"
#include "support/bmp_writer.hpp"
#include "support/lzh_archive.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/tools.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;

// A picture in the VGA colours: a red block, a yellow bar and a white dot
// on blue (64 x 40 by default).
std::vector<std::uint8_t> logo_bmp(int width = 64, int height = 40) {
    BmpPlan bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.palette = vga_palette();
    // Pixel values are palette indices, so this fills the picture with entry 1. With 12, 14 and 15
    // drawn below, the picture uses exactly four entries, which is the "4 colours" that
    // VerboseListsThePictureAndItsColours expects.
    bmp.pixels.assign(static_cast<std::size_t>(width * height), 1);
    // Nothing here checks bounds: the block covers columns 8 to 29 of rows 4 to 19, so a caller
    // must ask for at least 30 x 20 or the writes leave the vector.
    for (int y = 4; y < 20; ++y)
        for (int x = 8; x < 30; ++x) bmp.pixels[y * width + x] = 12;
    // The bar spans one full row of the array, row 33 when height is 40; the dot below goes to row
    // 2, column 60 when width is 64.
    for (int x = 0; x < width; ++x) bmp.pixels[(height - 7) * width + x] = 14;
    bmp.pixels[2 * width + width - 4] = 15;
    return make_bmp(bmp);
}

// What the converter makes of the BMP with the given position and palette choice.
std::vector<std::uint8_t> converted(const TempDir& dir, std::uint16_t x, std::uint16_t y, bool custom_palette) {
    // Reads the same logo.bmp the tool was given, so the test must have written it to dir first.
    // The expected bytes then come from calling the converter directly, without the command line
    // in between.
    const std::vector<std::uint8_t> bmp = read_file(dir / "logo.bmp");
    MemorySource source(bmp, "logo.bmp");
    return convert_palette_bmp(source, {x, y, custom_palette}).encode();
}

// Each case checks the output in two halves: the ROM around the payload against a rebuilt image,
// and the payload itself by unpacking it and comparing it with the converter's result.
TEST(LogoCli, PayloadIsTheCompressedPgx) {
    // A PGX file holds 18 header and geometry bytes, the palette block (66
    // bytes) with -lp, and four planes of width / 8 * height bytes.
    struct {
        std::vector<std::string> switches;
        int width, height;
        // 0xFFFF stands for a position whose switch is not given, so "-ly400" alone pairs x =
        // 0xFFFF with y = 400.
        std::uint16_t x, y;
        bool custom_palette;
        // 640 x 480 gives 4 * 80 * 480 = 153600 bytes of planes, plus 18 is 153618, and the
        // palette block's 66 more make 153684. A 64 x 40 logo has 8 bytes per row and plane, hence
        // 4 * 8 * 40.
        std::uint32_t pgx_size;
    } cases[] = {
        {{}, 640, 480, 0xFFFF, 0xFFFF, false, 153618},
        {{"-lp"}, 640, 480, 0xFFFF, 0xFFFF, true, 153684},
        {{"-lx100", "-ly50"}, 64, 40, 100, 50, false, 18 + 4 * 8 * 40},
        {{"-lp", "-ly400"}, 64, 40, 0xFFFF, 400, true, 18 + 66 + 4 * 8 * 40},
    };
    for (const auto& c : cases) {
        // A new directory for each case keeps the exact listing below meaningful: a file left by
        // an earlier case cannot appear in it.
        TempDir dir;
        const std::vector<std::uint8_t> rom = module_image();
        write_file(dir / "rom.bin", rom);
        write_file(dir / "logo.bmp", logo_bmp(c.width, c.height));
        std::vector<std::string> args{"LOGO", "rom.bin", "logo.bmp", "out.rom", "-n"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ProcessResult r = run_zozo(args, dir.path());
        std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        for (const auto& sw : c.switches) what += " " + sw;
        ASSERT_EQ(r.exit_code, 0) << what << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "\nDone!\n") << what;
        // The full listing also shows that a successful run leaves no work file beside its output.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"logo.bmp", "out.rom", "rom.bin"})) << what;

        const std::vector<std::uint8_t> pgx = converted(dir, c.x, c.y, c.custom_palette);
        // Ties the size in the table to the converter before that size is used to judge the ROM.
        ASSERT_EQ(pgx.size(), c.pgx_size) << what;
        const std::vector<std::uint8_t> out = read_file(dir / "out.rom");
        // Replacing the logo must not change the image size; it is an ASSERT because the checks
        // that follow read at fixed offsets in out.
        ASSERT_EQ(out.size(), rom.size()) << what;
        EXPECT_EQ(u32_at(out, kLogoPos + 15), c.pgx_size) << what;  // Expanded
        const std::vector<std::uint8_t> payload = module_payload(out, kLogoPos);
        // Four bytes hold the size read next, and at least one byte of compressed data must follow
        // them.
        ASSERT_GE(payload.size(), 5u) << what;
        // The uncompressed size is stored twice, in the module header at offset 15 and again at
        // the start of the payload, and both must agree.
        EXPECT_EQ(u32_at(payload, 0), c.pgx_size) << what;
        // The expected image is built from the payload found in the output, so this proves only
        // that everything else in the ROM is right. The contents of the payload are left to
        // lhasa_check.
        EXPECT_EQ(first_difference(out, expected_replacement(rom, kLogoPos, c.pgx_size, payload)), "") << what;
        EXPECT_EQ(lhasa_check(dir, payload, pgx), "") << what;
    }
}

TEST(LogoCli, BatchSuppressesThePreview) {
    // Standard output is a pipe here, so an attempted preview only prints its notice.
    const std::string notice = "Logo preview skipped";
    for (bool batch : {false, true}) {
        TempDir dir;
        write_file(dir / "rom.bin", module_image());
        write_file(dir / "logo.bmp", logo_bmp());
        // -s stays on in both runs, so the test also fixes that silent mode does not hide the
        // preview notice.
        std::vector<std::string> args{"LOGO", "rom.bin", "logo.bmp", "out.rom", "-ld", "-s"};
        if (batch) args.push_back("-b");
        ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 0) << r.out;
        // Compares two truth values: the notice has to be there without -b and has to be absent
        // with it.
        EXPECT_EQ(r.out.find(notice) != std::string::npos, !batch) << r.out;
    }
}

// In a real terminal (a tmux pane that gets no key), -ld waits for a key and
// -ld -b does not.
TEST(LogoCli, BatchWithPreviewDoesNotWaitInATerminal) {
    ZOZO_REQUIRE_TOOL(tmux, "tmux");
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    write_file(dir / "logo.bmp", logo_bmp());
    // $1 is the tool, $2 the base name of its results and $3 the optional switch, left unquoted so
    // that an empty value disappears instead of becoming an empty argument. The .exit file is
    // written after the tool ends, so its existence means the run is over. The final sleep keeps
    // the pane, and with it the session, alive.
    write_file(dir / "run.sh",
               "\"$1\" LOGO rom.bin logo.bmp \"$2.rom\" -ld $3 > /dev/tty\n"
               "echo $? > \"$2.exit\"\n"
               "exec sleep 600\n");
    // A socket inside the temporary directory gives the test its own tmux server, so kill-server
    // cannot reach any other session of the user; -f /dev/null keeps personal settings out of it.
    const std::string socket = (dir / "tmux.sock").string();
    auto tmux_call = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"-S", socket, "-f", "/dev/null"});
        return run_process(tmux, args, dir.path());
    };
    auto start = [&](const std::string& session, const std::string& name, const std::string& batch) {
        // tmux hands the last argument to a shell as one command line, so the path of the tool and
        // the names must not contain spaces. -d starts the session detached, which lets the test
        // run without a terminal of its own.
        return tmux_call({"new-session", "-d", "-s", session, "-x", "100", "-y", "30",
                          "sh run.sh " + std::string(ZOZO_BINARY) + " " + name + " " + batch})
                   .exit_code == 0;
    };
    // Polls every 50 ms and returns as soon as the file exists. The result comes from one more
    // look after the loop, so a file that appears just at the limit still counts.
    auto wait_for_file = [&](const std::string& name, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(dir / name) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(dir / name);
    };

    ASSERT_TRUE(start("batch", "batch", "-b"));
    ASSERT_TRUE(start("waits", "waits", ""));
    const bool batch_done = wait_for_file("batch.exit", std::chrono::seconds(20));
    // Give the run without -b the same time and more: it must still be waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Has to be read before the first key is sent, because after that the run is expected to end.
    const bool waiting = !fs::exists(dir / "waits.exit");
    // A key typed before the preview reads the keyboard is dropped: send again
    // until the run ends.
    bool waits_done = false;
    // At most six keys with up to three seconds of waiting after each, so a run that never ends
    // costs 18 seconds and then fails the check on waits_done.
    for (int attempt = 0; attempt < 6 && !waits_done; ++attempt) {
        tmux_call({"send-keys", "-t", "waits", "x"});
        waits_done = wait_for_file("waits.exit", std::chrono::seconds(3));
    }
    // The results are kept in variables and judged only after the server is gone, so a failed
    // check on them cannot leave the sleeping panes running.
    tmux_call({"kill-server"});

    ASSERT_TRUE(batch_done);
    // The shell creates the file before echo fills it, so seeing it exist is not enough to read
    // it; the pause of 500 ms above lies between the two.
    EXPECT_EQ(read_file(dir / "batch.exit"), std::vector<std::uint8_t>({'0', '\n'}));
    EXPECT_TRUE(fs::exists(dir / "batch.rom"));
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(waits_done);
}

TEST(LogoCli, FailuresLeaveNoOutputAndNoWorkFile) {
    BmpPlan planes;
    planes.planes = 2;
    planes.palette = vga_palette();
    std::vector<std::uint8_t> cut = logo_bmp();
    // The header was built for the full picture and still promises 64 x 40. A 4-bit row takes 32
    // bytes, so losing 100 bytes removes a little more than three rows.
    cut.resize(cut.size() - 100);
    struct {
        const char* what;
        std::vector<std::uint8_t> rom;
        std::vector<std::uint8_t> bmp;
        std::string message;
        // Exit code 4 is for a ROM without a logo module; a bad picture and a logo that does not
        // fit both give 6.
        int code;
    } cases[] = {
        {"two colour planes", module_image(), make_bmp(planes), "Invalid BMP file", 6},
        {"pixel data cut short", module_image(), cut, "Invalid BMP file", 6},
        {"logo larger than the footprint", module_image(0x8000, 0x40), logo_bmp(), "Out of ROM space", 6},
        {"no logo module", std::vector<std::uint8_t>(kImageSize, 0xFF), logo_bmp(), "BIOS ROM contains no logo", 4},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "rom.bin", c.rom);
        write_file(dir / "logo.bmp", c.bmp);
        // An output file from before must survive a failed run: "earlier image" is 13 characters,
        // which is the size checked after the run.
        write_file(dir / "out.rom", std::string("earlier image"));
        ProcessResult r = run_zozo({"LOGO", "rom.bin", "logo.bmp", "out.rom", "-s"}, dir.path());
        EXPECT_EQ(r.exit_code, c.code) << c.what;
        // Only the end is compared, because a line with details may come before the error line.
        EXPECT_TRUE(r.out.ends_with(error_line(c.message))) << c.what << "\n" << r.out;
        EXPECT_EQ(read_file(dir / "out.rom").size(), 13u) << c.what;
        // out.rom is in the list because the test put it there; any further name would be a work
        // file the failed run left behind.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"logo.bmp", "out.rom", "rom.bin"})) << c.what;
    }
}

// A true colour BMP of `bits` bits per pixel: a gradient of 64 x 40
// colours, repeated over a picture of any size.
std::vector<std::uint8_t> true_colour_bmp(std::uint16_t bits, int width = 64, int height = 40) {
    BmpPlan bmp;
    bmp.width = width;
    bmp.height = height;
    bmp.bits_per_pixel = bits;
    // Leaves no colour table, as the pixels carry their colours themselves.
    bmp.palette.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The largest values are 63 * 4 = 252 and 39 * 6 = 234, so both fit a byte and each of
            // the 64 x 40 = 2560 positions has a colour of its own.
            bmp.rgb.push_back(static_cast<std::uint8_t>(x % 64 * 4));
            bmp.rgb.push_back(static_cast<std::uint8_t>(y % 40 * 6));
            bmp.rgb.push_back(0x80);
        }
    return make_bmp(bmp);
}

// The lines between "Old:" and "New:" of a verbose run.
std::string lines_between_old_and_new(const std::string& out) {
    // The leading newline makes this match only at the start of a line.
    const std::size_t old_line = out.find("\nOld: ");
    // A missing line is returned as text, so the comparison in the test fails with a readable
    // reason instead of an empty string that could pass for "nothing listed".
    if (old_line == std::string::npos) return "no Old: line";
    // The + 1 inside find steps over the newline that was matched before "Old: "; without it the
    // search would stop there and the result would include the Old: line.
    const std::size_t from = out.find('\n', old_line + 1) + 1;
    // Searched without a leading newline, because "New: " may begin exactly at from when nothing
    // is listed; the result is then empty.
    const std::size_t to = out.find("New: ", from);
    if (to == std::string::npos) return "no New: line";
    return out.substr(from, to - from);
}

TEST(LogoCli, VerboseListsThePictureAndItsColours) {
    const std::string identity = "Colours: 0->0 1->1 2->2 3->3 4->4 5->5 6->6 7->7 8->8 9->9 10->10 11->11 12->12 "
                                 "13->13 14->14 15->15\n";
    BmpPlan eight_bit;
    eight_bit.width = 16;
    // A negative height marks a BMP stored from the top row down; the listing must still give the
    // height as 4.
    eight_bit.height = -4;
    eight_bit.bits_per_pixel = 8;
    eight_bit.palette = vga_palette();
    eight_bit.palette.push_back({0xF0, 0xF0, 0xF0, 0});  // 15
    eight_bit.palette.push_back({0x00, 0x00, 0xF0, 0});  // 12
    // Three of the 64 pixels are given. The listing expects 4 colours, so the remaining pixels
    // have to add one more.
    eight_bit.pixels = {17, 16, 3};
    BmpPlan high = eight_bit;
    high.palette.resize(256);
    // Only entries 3 and 200 are used, and a custom palette numbers the used entries afresh in
    // their order, hence "3->0 200->1".
    high.palette[200] = {0x00, 0x00, 0xFC, 0};
    high.pixels.assign(64, 3);
    high.pixels[5] = 200;
    // No pixels are set, so one colour is counted, yet the listing maps both palette entries:
    // reducing to the standard colours lists the whole palette.
    BmpPlan one_bit;
    one_bit.width = 8;
    one_bit.bits_per_pixel = 1;
    one_bit.palette = {{0xFC, 0xFC, 0xFC, 0}, {0x00, 0x00, 0xA8, 0}};
    struct {
        const char* what;
        std::vector<std::uint8_t> bmp;
        std::vector<std::string> switches;
        // Without position switches the logo is centred on 640 x 480: a 16 x 4 logo gives (640 -
        // 16) / 2 = 312 and (480 - 4) / 2 = 238. Scaling 1000 x 700 by 640 / 1000 gives 448 rows,
        // centred at top 16. The 123 x 3 picture covers all 64 columns of the gradient in 3 rows,
        // which makes 192 colours.
        std::string lines;
    } cases[] = {
        {"4 bits, standard colours", logo_bmp(), {},
         "Logo 64 x 40 at left 288, top 220, BMP 4-bit, 4 colours reduced to the standard colours\n" + identity},
        {"4 bits, custom palette, placed", logo_bmp(), {"-lp", "-lx8", "-ly16"},
         "Logo 64 x 40 at left 8, top 16, BMP 4-bit, 4 colours kept as a custom palette\n" + identity},
        {"8 bits, 18 entries: a second line", make_bmp(eight_bit), {},
         "Logo 16 x 4 at left 312, top 238, BMP 8-bit, 4 colours reduced to the standard colours\n" + identity +
             "         16->15 17->12\n"},
        {"8 bits, custom palette of entries 3 and 200", make_bmp(high), {"-lp"},
         "Logo 16 x 4 at left 312, top 238, BMP 8-bit, 2 colours kept as a custom palette\nColours: 3->0 200->1\n"},
        {"1 bit", make_bmp(one_bit), {},
         "Logo 8 x 1 at left 316, top 239, BMP 1-bit, 1 colour reduced to the standard colours\nColours: 0->15 1->4\n"},
        {"24 bits, dithered", true_colour_bmp(24), {"-dither"},
         "Logo 64 x 40 at left 288, top 220, BMP 24-bit, 2,560 colours reduced to the standard colours (dithered)\n"},
        {"24 bits, custom palette chosen", true_colour_bmp(24), {"-lp"},
         "Logo 64 x 40 at left 288, top 220, BMP 24-bit, 2,560 colours reduced to a custom palette of 16\n"},
        {"32 bits scaled down and padded", true_colour_bmp(32, 1000, 700), {"-fit"},
         "Logo 640 x 448 at left 0, top 16, BMP 32-bit, scaled from 1000 x 700 to 640 x 448, 24,576 colours reduced to "
         "the standard colours\n"},
        {"padded", true_colour_bmp(24, 123, 3), {"-fit", "-lx0"},
         "Logo 128 x 3 at left 0, top 238, BMP 24-bit, padded from 123 to 128 columns, 192 colours reduced to the "
         "standard colours\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "rom.bin", module_image());
        write_file(dir / "logo.bmp", c.bmp);
        std::vector<std::string> args{"LOGO", "rom.bin", "logo.bmp", "out.rom", "-v", "-n"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ProcessResult r = run_zozo(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(lines_between_old_and_new(r.out), c.lines) << r.out;
        // Without -v the run says nothing of it: only what follows the New: line.
        const std::size_t after_new = r.out.find('\n', r.out.find("\nNew: ") + 1) + 1;
        const std::string tail = r.out.substr(after_new);
        // Index 4 is -v, after LOGO and the three file names, so a change to the order of args
        // must be carried over here. The second run starts with out.rom from the first still in
        // place.
        args.erase(args.begin() + 4);
        r = run_zozo(args, dir.path());
        EXPECT_EQ(r.out, tail);
    }
}

// A logo past the right or bottom edge of the screen is written where it was
// asked to go, with a warning.
TEST(LogoCli, LogoPastTheScreenIsWrittenWithAWarning) {
    const std::string prefix = "\nWarning: the logo reaches past the screen: ";
    struct {
        std::vector<std::string> switches;
        // The position given to the converter for the expected file: 0xFFFF for a switch that is
        // absent, and values such as 640 or 700 unchanged even though the logo ends up centred.
        std::uint16_t x, y;
        // The limits are inclusive: 576 + 64 = 640 and 440 + 40 = 480 still fit and give no
        // warning, while one row further, 441, does. A centred direction is left out of the
        // overrun warning, so -lx700 with -ly470 reports only the top.
        std::string out;
    } cases[] = {
        {{"-lx600"}, 600, 0xFFFF, prefix + "left 600 + width 64 = 664 > 640\n\nDone!\n"},
        {{"-lx576"}, 576, 0xFFFF, "\nDone!\n"},
        {{"-ly441"}, 0xFFFF, 441, prefix + "top 441 + height 40 = 481 > 480\n\nDone!\n"},
        {{"-ly440"}, 0xFFFF, 440, "\nDone!\n"},
        {{"-lx639", "-ly479"}, 639, 479,
         prefix + "left 639 + width 64 = 703 > 640, top 479 + height 40 = 519 > 480\n\nDone!\n"},
        // Off-screen values centre the logo, with a warning.
        {{"-lx640", "-ly480"}, 640, 480,
         "\nWarning: -lx640 is past the screen; the logo is centred\n"
         "\nWarning: -ly480 is past the screen; the logo is centred\n\nDone!\n"},
        {{"-lx700", "-ly470"}, 700, 470,
         "\nWarning: -lx700 is past the screen; the logo is centred\n" + prefix +
             "top 470 + height 40 = 510 > 480\n\nDone!\n"},
        {{"-lx65536"}, 0, 0xFFFF, "\nDone!\n"},  // the low 16 bits: 0
        {{"-lx600", "-s"}, 600, 0xFFFF, ""},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& sw : c.switches) what += " " + sw;
        SCOPED_TRACE(what);
        TempDir dir;
        const std::vector<std::uint8_t> rom = module_image();
        write_file(dir / "rom.bin", rom);
        write_file(dir / "logo.bmp", logo_bmp());
        std::vector<std::string> args{"LOGO", "rom.bin", "logo.bmp", "out.rom", "-n"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ProcessResult r = run_zozo(args, dir.path());
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // The whole output is compared, so a warning too many fails as well; with -s even the
        // overrun warning has to be missing.
        EXPECT_EQ(r.out, c.out);
        const std::vector<std::uint8_t> payload = module_payload(read_file(dir / "out.rom"), kLogoPos);
        // A warning must not change the result: the logo is still written with the position that
        // was asked for.
        EXPECT_EQ(lhasa_check(dir, payload, converted(dir, c.x, c.y, false)), "");
    }
    // With -v the warning follows the listing.
    TempDir dir;
    write_file(dir / "rom.bin", module_image());
    write_file(dir / "logo.bmp", logo_bmp());
    ProcessResult r = run_zozo({"LOGO", "rom.bin", "logo.bmp", "out.rom", "-lx600", "-v", "-n"}, dir.path());
    ASSERT_EQ(r.exit_code, 0);
    const std::size_t new_line = r.out.find("\nNew: ");
    // Without this check a missing line would make new_line + 1 wrap to 0, and the search below
    // would start at the beginning of the output.
    ASSERT_NE(new_line, std::string::npos) << r.out;
    // The prefix itself begins with a newline, so it has to start at the very first character
    // after the New: line.
    EXPECT_EQ(r.out.find('\n', new_line + 1) + 1, r.out.find(prefix)) << r.out;  // right after the New: line
    EXPECT_TRUE(r.out.ends_with("\nWarning: the logo reaches past the screen: left 600 + width 64 = 664 > 640\n"
                                "\nDone!\n"))
        << r.out;
}

// The pictures a new user has: a PNG and ImageMagick's 24-bit and RLE8
// BMPs are taken as they are; a JPEG is refused with the command that makes
// a PNG of it, and that command, run as printed, makes one LOGO takes.
TEST(LogoCli, PicturesOfEveryCommonFormAreTakenAndOthersToldWhatToDo) {
    ZOZO_REQUIRE_TOOL(convert, "convert");
    ZOZO_REQUIRE_TOOL(pnmtopng, "pnmtopng");
    TempDir dir;
    // A picture of 2,560 colours.
    std::string ppm = "P6\n64 40\n255\n";
    // Writes the raw red, green and blue bytes of a binary PPM. The casts keep the bit pattern of
    // values above 127, so 252 is stored as the byte 0xFC.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) ppm += {static_cast<char>(x * 4), static_cast<char>(y * 6), '\x80'};
    write_file(dir / "in.ppm", ppm);
    // The parts are joined with &&, so any failing converter fails the ASSERT. -colors 200 brings
    // the 2560 colours down to what an 8-bit palette can hold.
    ASSERT_EQ(run_process("/bin/sh",
                          {"-c", "pnmtopng in.ppm > in.png && convert in.png BMP3:true.bmp && convert in.png "
                                 "-colors 200 BMP3:rle.bmp && convert in.png logo.jpg"},
                          dir.path())
                  .exit_code,
              0);
    write_file(dir / "rom.bin", module_image());
    // For rle.bmp the inner list becomes {false, false}, so that file simply runs twice without
    // -lp. The std::string there makes the comparison one of text, not of pointers.
    for (const char* file : {"in.png", "true.bmp", "rle.bmp"}) {
        // The RLE8 file's palette has more entries than a custom palette holds.
        for (bool custom_palette : {false, file != std::string("rle.bmp")}) {
            std::vector<std::string> args{"LOGO", "rom.bin", file, "logo.rom", "-s"};
            if (custom_palette) args.push_back("-lp");
            ProcessResult r = run_zozo(args, dir.path());
            EXPECT_EQ(r.exit_code, 0) << file << r.out;
        }
    }
    // The PNG and the 24-bit BMP hold the same pixels.
    ASSERT_EQ(run_zozo({"LOGO", "rom.bin", "in.png", "png.rom", "-s"}, dir.path()).exit_code, 0);
    ASSERT_EQ(run_zozo({"LOGO", "rom.bin", "true.bmp", "bmp.rom", "-s"}, dir.path()).exit_code, 0);
    EXPECT_EQ(first_difference(read_file(dir / "png.rom"), read_file(dir / "bmp.rom")), "");

    const std::string told = "logo.jpg is a JPEG picture: LOGO reads PNG and BMP files (convert logo.jpg logo.png)";
    ProcessResult r = run_zozo({"LOGO", "rom.bin", "logo.jpg", "logo.rom", "-n"}, dir.path());
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out, "\n" + told + error_line("Invalid BMP file"));
    // Cuts the command out of the message itself, so the test runs what the user is told to run.
    // The start skips the opening bracket, and the - 2 in the length accounts for that bracket and
    // the closing one.
    const std::string command = told.substr(told.find("(convert") + 1, told.size() - told.find("(convert") - 2);
    ASSERT_EQ(run_process("/bin/sh", {"-c", command}, dir.path()).exit_code, 0) << command;
    r = run_zozo({"LOGO", "rom.bin", "logo.png", "logo.rom", "-s"}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

// Every refusal of a picture names the file and says what it is or what is
// wrong with it, and how to get on where there is a way.
TEST(LogoCli, RefusedPicturesSayWhatIsWrong) {
    BmpPlan wide;
    wide.width = 800;
    wide.height = 600;
    wide.palette = vga_palette();
    // Copied from wide for its palette; 123 lies between 120 and 128, so the message must offer
    // padding to 128.
    BmpPlan odd = wide;
    odd.width = 123;
    odd.height = 3;
    const std::vector<std::uint8_t> rom = module_image();
    const std::string form = "LOGO <system BIOS ROM file> <BMP file> <output file>";
    struct {
        const char* what;
        std::vector<std::string> args;
        // Written as pic.gif whatever it holds. The BMP cases must still be recognised as BMP, so
        // the tool has to judge a picture by its content and not by its extension.
        std::vector<std::uint8_t> picture;
        std::string out;
        // The picture argument is reported before the ROM argument: with the two swapped the
        // complaint is about rom.bin and the code is 6. Only when the picture is acceptable, as
        // with the BMP given twice, does the ROM check fail with 4.
        int code;
    } cases[] = {
        {"a GIF", {"LOGO", "rom.bin", "pic.gif", "out.rom"}, {'G', 'I', 'F', '8', '9', 'a', 0, 0},
         "\npic.gif is a GIF picture: LOGO reads PNG and BMP files (convert pic.gif pic.png)" +
             error_line("Invalid BMP file"),
         6},
        {"text", {"LOGO", "rom.bin", "pic.gif", "out.rom"}, {'h', 'e', 'l', 'l', 'o'},
         "\npic.gif is not a PNG or BMP picture" + error_line("Invalid BMP file"), 6},
        {"800 x 600", {"LOGO", "rom.bin", "pic.gif", "out.rom"}, make_bmp(wide),
         "\nThe picture is 800 x 600: at most 640 x 480 fits the screen (-fit scales it down)" +
             error_line("Invalid BMP file"),
         6},
        {"width 123", {"LOGO", "rom.bin", "pic.gif", "out.rom"}, make_bmp(odd),
         "\nThe width, 123, is not a multiple of 8 (-fit pads it to 128)" + error_line("Invalid BMP file"), 6},
        {"empty", {"LOGO", "rom.bin", "pic.gif", "out.rom"}, {},
         "\npic.gif is empty" + error_line("Invalid zero length file detected"), 6},
        {"the ROM file and the picture swapped", {"LOGO", "pic.gif", "rom.bin", "out.rom"}, logo_bmp(),
         "\nrom.bin is a BIOS image, not a picture: the ROM file comes first (" + form + ")" +
             error_line("Invalid BMP file"),
         6},
        {"a picture as both", {"LOGO", "pic.gif", "pic.gif", "out.rom"}, logo_bmp(),
         "\npic.gif is a BMP picture: the ROM file comes first (" + form + ")" + error_line("BIOS ROM contains no logo"),
         4},
        {"the ROM file as both", {"LOGO", "rom.bin", "rom.bin", "out.rom"}, {},
         "\nrom.bin is a BIOS image, not a picture" + error_line("Invalid BMP file"), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "rom.bin", rom);
        write_file(dir / "pic.gif", c.picture);
        std::vector<std::string> args = c.args;
        // All of these runs are silent ones, which shows that -s does not hide the reason for a
        // refusal.
        args.push_back("-s");
        ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, c.out);
        // No out.rom was there before, so the listing also proves that a refused picture creates
        // none.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"pic.gif", "rom.bin"}));
    }
}

// A ROM of another kind is called that: Debian's seabios image has no
// system control block.
TEST(LogoCli, RomOfAnotherKindIsCalledThat) {
    const fs::path seabios = "/usr/share/seabios/bios-256k.bin";
    ZOZO_REQUIRE_FILE(seabios);
    TempDir dir;
    // Working on a copy keeps the installed file untouched and gives the message a bare file name
    // to match.
    fs::copy_file(seabios, dir / "bios-256k.bin");
    write_file(dir / "logo.bmp", logo_bmp());
    const std::string detail = "\nNo system control block: bios-256k.bin is not a BIOS image this tool can change";
    // The first list names its type because the loop takes its element type from it; the second, a
    // bare list, is then converted to the same type. Both commands must give the same message and
    // code.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"DARK", "bios-256k.bin", "out.rom", "-s"},
                                                  {"LOGO", "bios-256k.bin", "logo.bmp", "out.rom", "-s"}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult r = run_zozo(args, dir.path());
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.out, detail + error_line("BIOS ROM contains no logo"));
        EXPECT_FALSE(fs::exists(dir / "out.rom"));
    }
}

TEST(LogoCli, SampleRomWithBundledLogo) {
    const fs::path examples = fs::path(ZOZO_SOURCE_DIR) / "examples";
    TempDir dir;
    // The bundled files are copied, so the run writes nothing into the source tree.
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
    ProcessResult r = run_zozo({"LOGO", "sample.rom", "logo.bmp", "logo.rom", "-v", "-n"}, dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("\nOld: "), std::string::npos);
    EXPECT_NE(r.out.find("\nNew: "), std::string::npos);
    // The contents are not examined here, only that the new image keeps the size of the one it
    // came from.
    EXPECT_EQ(read_file(dir / "logo.rom").size(), read_file(dir / "sample.rom").size());
}

}  // namespace
}  // namespace zozo::test
