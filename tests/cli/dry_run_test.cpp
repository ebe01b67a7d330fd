// --dry-run on the built tool: the writing functions do everything but put
// the output in place; the folder is left exactly as it was, the lines and
// figures are the real run's, and so is the exit code of a run that fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "support/bmp_writer.hpp"
#include "support/json_check.hpp"
#include "support/process.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

const fs::path examples = fs::path(ZOZO_SOURCE_DIR) / "examples";

Args with(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Everything a run could change in a folder: the names, and of each file
// its bytes and its time of last change.
struct Snapshot {
    std::map<std::string, std::pair<Bytes, fs::file_time_type>> files;
    std::vector<std::string> folders;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const fs::path& dir) {
    Snapshot s;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            s.folders.push_back(name);
        } else {
            s.files[name] = {read_file(entry.path()), fs::last_write_time(entry.path())};
        }
    }
    std::sort(s.folders.begin(), s.folders.end());
    return s;
}

// A folder with the sample, its logo, a VGA BIOS, an option ROM, and files
// that do not fit or are refused.
void fill(const fs::path& dir) {
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
    write_file(dir / "vga.bin", make_option_rom(48, 0x3C));
    write_file(dir / "nic.rom", make_option_rom(4));
    Bytes big = random_bytes(40 * 1024, 3);
    big[0] = 0x55;
    big[1] = 0xAA;
    write_file(dir / "big.bin", big);
    BmpPlan noise;
    noise.width = 640;
    noise.height = 480;
    noise.palette = vga_palette();
    for (const std::uint8_t b : random_bytes(640 * 480, 7)) noise.pixels.push_back(b & 0x0F);
    write_file(dir / "noise.bmp", make_bmp(noise));
    write_file(dir / "nologo.rom", Bytes(0x10000, 0xFF));
    fs::create_directory(dir / "folder");
    // True colour pictures: larger than the screen, and of a width -fit pads.
    for (const auto& [name, width, height] : {std::tuple{"wide.bmp", 700, 90}, std::tuple{"odd.bmp", 61, 30}}) {
        BmpPlan picture;
        picture.width = width;
        picture.height = height;
        picture.bits_per_pixel = 24;
        picture.palette.clear();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (const int v : {x * 255 / width, y * 255 / height, 128}) picture.rgb.push_back(static_cast<std::uint8_t>(v));
        write_file(dir / name, make_bmp(picture));
    }
    // The sample's logo as a PNG.
    ASSERT_EQ(run_zozo({"GETLOGO", "sample.rom", "logo.png", "-s"}, dir).exit_code, 0);
}

// The writing functions, each without its output file.
const struct {
    const char* what;
    Args args;
} writing[] = {
    {"DARK", {"DARK", "sample.rom"}},
    {"LOGO", {"LOGO", "sample.rom", "logo.bmp", "-lx600", "-ly400"}},
    {"LOGO of a PNG", {"LOGO", "sample.rom", "logo.png", "-lp"}},
    {"LOGO scaled and dithered", {"LOGO", "sample.rom", "wide.bmp", "-fit", "-dither"}},
    {"LOGO padded, its own colours dithered", {"LOGO", "sample.rom", "odd.bmp", "-fit", "-lp", "-dither"}},
    {"VGA", {"VGA", "sample.rom", "vga.bin"}},
    {"USER", {"USER", "sample.rom", "nic.rom", "-idNIC1"}},
};

TEST(DryRun, LeavesTheFolderAsItWas) {
    std::vector<std::string> documents;
    for (const auto& c : writing) {
        SCOPED_TRACE(c.what);
        for (const bool earlier : {false, true}) {
            TempDir dir;
            fill(dir.path());
            if (earlier) write_file(dir / "out.rom", std::string("an earlier output"));
            const Snapshot before = snapshot(dir.path());

            const ProcessResult text = run_zozo(with(c.args, {"out.rom", "--dry-run"}), dir.path());
            EXPECT_EQ(text.exit_code, 0) << text.out;
            EXPECT_TRUE(text.out.ends_with("\n\nDry run: nothing written\n")) << text.out;
            EXPECT_EQ(text.out.find("Done!"), std::string::npos) << text.out;
            EXPECT_NE(text.out.find("\nWould write out.rom: "), std::string::npos) << text.out;
            EXPECT_EQ(snapshot(dir.path()), before);

            const ProcessResult json = run_zozo(with(c.args, {"out.rom", "--dry-run", "--json"}), dir.path());
            documents.push_back(json.out);
            EXPECT_EQ(json.exit_code, 0) << json.out;
            EXPECT_EQ(json_document(json)["dry_run"], true);
            EXPECT_EQ(snapshot(dir.path()), before);

            // Silent: nothing but the exit code; -v brings the lines back.
            const ProcessResult silent = run_zozo(with(c.args, {"out.rom", "--dry-run", "-s"}), dir.path());
            EXPECT_EQ(silent.exit_code, 0);
            EXPECT_EQ(silent.out, "");
            const ProcessResult verbose = run_zozo(with(c.args, {"out.rom", "--dry-run", "-s", "-v"}), dir.path());
            EXPECT_TRUE(verbose.out.ends_with("\n\nDry run: nothing written\n")) << verbose.out;
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

TEST(DryRun, SaysWhatTheRealRunDoesWithTheSameFigures) {
    std::vector<std::string> documents;
    for (const auto& c : writing) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fill(dir.path());
        const ProcessResult dry = run_zozo(with(c.args, {"out.rom", "-v", "--dry-run"}), dir.path());
        const ProcessResult real = run_zozo(with(c.args, {"out.rom", "-v"}), dir.path());
        ASSERT_EQ(real.exit_code, 0) << real.out;
        EXPECT_EQ(dry.exit_code, 0) << dry.out;
        // The same lines, the line of what it would write and its end in place of "Done!".
        const std::string done = "\nDone!\n";
        ASSERT_TRUE(real.out.ends_with(done));
        const std::string lines = real.out.substr(0, real.out.size() - done.size());
        ASSERT_TRUE(dry.out.starts_with(lines)) << dry.out << "\n---\n" << real.out;
        const std::string would = dry.out.substr(lines.size());

        const Bytes image = read_file(dir / "out.rom");
        std::smatch m;
        if (c.args[0] == "USER") {
            const std::regex line(
                R"(^\nWould write out\.rom: usercode module "NIC1" at 0x([0-9A-F]+), (\d+) bytes of the (\d+) available, (\d+) to spare\n\nDry run: nothing written\n$)");
            ASSERT_TRUE(std::regex_match(would, m, line)) << would;
            // The module is where the line says, and the area had the space it says.
            const Bytes module = read_file(dir / "nic.rom");
            const std::size_t at = std::stoul(m[1], nullptr, 16);
            EXPECT_TRUE(std::equal(module.begin(), module.end(), image.begin() + static_cast<std::ptrdiff_t>(at)));
            EXPECT_EQ(std::stoul(m[2]), module.size());
            const ProcessResult listing = run_zozo({"USER", "sample.rom", "-n"}, dir.path());
            EXPECT_NE(listing.out.find("\nAvailable usercode space: " + m[3].str() + " bytes\n"), std::string::npos);
            EXPECT_EQ(std::stoul(m[4]), std::stoul(m[3]) - module.size());
        } else {
            const std::regex line(
                R"(^\nWould write out\.rom: (logo|VGA BIOS) module at 0x([0-9A-F]+), payload (\d+) bytes of its footprint of (\d+), (\d+) to spare\n\nDry run: nothing written\n$)");
            ASSERT_TRUE(std::regex_match(would, m, line)) << would;
            EXPECT_EQ(m[1] == "VGA BIOS", c.args[0] == "VGA");
            // The figures are those of the header the real run wrote.
            const std::uint32_t at = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
            EXPECT_EQ(std::stoul(m[3]), u32_at(image, at + 19));
            EXPECT_EQ(std::stoul(m[4]), u32_at(image, at + 23));
            EXPECT_EQ(std::stoul(m[5]), u32_at(image, at + 23) - u32_at(image, at + 19));
        }

        // The documents: the same but for dry_run and the output's name.
        const ProcessResult dry_json = run_zozo(with(c.args, {"dry.rom", "--dry-run", "--json"}), dir.path());
        const ProcessResult real_json = run_zozo(with(c.args, {"real.rom", "--json"}), dir.path());
        documents.push_back(dry_json.out);
        documents.push_back(real_json.out);
        Json expected = json_document(real_json);
        expected["dry_run"] = true;
        expected["output"]["file"] = "dry.rom";
        EXPECT_EQ(json_document(dry_json), expected);
        EXPECT_FALSE(fs::exists(dir / "dry.rom"));
        EXPECT_EQ(read_file(dir / "real.rom"), image);
    }
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

TEST(DryRun, FailsAsTheRealRunFails) {
    const struct {
        const char* what;
        Args args;
        int code;
    } cases[] = {
        {"a logo too large", {"LOGO", "sample.rom", "noise.bmp", "out.rom"}, 6},
        {"a VGA BIOS too large", {"VGA", "sample.rom", "big.bin", "out.rom"}, 6},
        {"a usercode module too large", {"USER", "sample.rom", "noise.bmp", "out.rom", "-etyp1"}, 6},
        {"no logo", {"DARK", "nologo.rom", "out.rom"}, 4},
        {"no BMP", {"LOGO", "sample.rom", "vga.bin", "out.rom"}, 6},
        {"no option ROM", {"USER", "sample.rom", "logo.bmp", "out.rom"}, 6},
        {"the output is a folder", {"DARK", "sample.rom", "folder"}, 2},
        {"the output in a missing folder", {"DARK", "sample.rom", "missing/out.rom"}, 2},
        {"the output is the input", {"VGA", "sample.rom", "vga.bin", "vga.bin"}, 1},
        {"a value refused", {"USER", "sample.rom", "nic.rom", "out.rom", "-ltimA"}, 1},
    };
    TempDir dir;
    fill(dir.path());
    write_file(dir / "out.rom", std::string("an earlier output"));
    const Snapshot before = snapshot(dir.path());
    std::vector<std::string> documents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult dry = run_zozo(with(c.args, {"--dry-run"}), dir.path());
        const ProcessResult real = run_zozo(c.args, dir.path());
        EXPECT_EQ(real.exit_code, c.code) << real.out;
        EXPECT_EQ(dry.exit_code, c.code) << dry.out;
        EXPECT_EQ(dry.out, real.out);
        const ProcessResult dry_json = run_zozo(with(c.args, {"--dry-run", "--json"}), dir.path());
        const ProcessResult real_json = run_zozo(with(c.args, {"--json"}), dir.path());
        documents.push_back(dry_json.out);
        EXPECT_EQ(dry_json.exit_code, c.code);
        Json expected = json_document(real_json);
        expected["dry_run"] = true;
        EXPECT_EQ(json_document(dry_json), expected);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

}  // namespace
}  // namespace zozo::test
