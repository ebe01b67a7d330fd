// The operations on memory, as the page runs them and as the command line
// runs them on its files: the new image, what the work files held, the
// result records with their warnings, and what a failure leaves.

#include "ops/operations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "fuzz/reference_model.hpp"
#include "lh5/compress.hpp"
#include "lh5/decoder.hpp"
#include "logo/blank_logo.hpp"
#include "logo/bmp.hpp"
#include "ops/failures.hpp"
#include "ops/functions.hpp"
#include "ops/staging.hpp"
#include "ops/text.hpp"
#include "support/bmp_writer.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A source over bytes that counts the bytes it hands out.
class CountingSource : public ByteSource {
public:
    CountingSource(const Bytes& bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override {
        if (pos >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(pos));
        std::memcpy(dest, bytes_.data() + pos, n);
        delivered += n;
        return n;
    }
    const std::string& name() const override { return name_; }
    std::uint64_t delivered = 0;

private:
    const Bytes& bytes_;
    std::string name_;
};

// One run of an operation on memory: the ROM, an optional second input, the
// work files and the output kept for a look afterwards.
struct MemoryRun {
    Bytes rom;
    std::optional<Bytes> second;
    ops::Options options;
    CountingSource rom_source{rom, "rom.bin"};
    std::optional<MemorySource> second_source;
    ops::MemoryStaging staging;
    ops::MemoryOutput output{"out.rom"};
    ops::MemoryFolder folder{"out"};
    lh5::Compressor compressor;

    MemoryRun(Bytes image, std::optional<Bytes> second_input = std::nullopt)
        : rom(std::move(image)), second(std::move(second_input)) {
        if (second) second_source.emplace(*second, "second.bin");
    }
    ops::Request request() {
        return {rom_source, second_source ? &*second_source : nullptr, &output, &staging, &compressor, options, &folder};
    }
    // The report of the failure `run` ends with; fails the test when it succeeds.
    template <class Run>
    ops::Report failure(Run run) {
        ops::Progress quiet;
        try {
            run(request(), quiet);
        } catch (...) {
            return ops::report(std::current_exception());
        }
        ADD_FAILURE() << "the run succeeded";
        return {};
    }
};

Bytes vga_bios() {
    Bytes vga = few_valued_bytes(0x6000, 3);
    vga[0] = 0x55, vga[1] = 0xAA;
    return vga;
}

TEST(Operations, ModuleReplacementsWriteTheImageFromWhatTheWorkFilesHold) {
    struct Case {
        const char* what;
        std::optional<Bytes> second;
        ops::ModuleChange (*run)(const ops::Request&, ops::Progress&);
        std::uint32_t pos;
        void (*options)(ops::Options&);
        std::uint16_t top = 0;  // LOGO: where the picture goes
        std::size_t warnings = 0;
    };
    const Case cases[] = {
        {"DARK", std::nullopt, ops::dark, kLogoPos, [](ops::Options&) {}},
        {"LOGO at 24, 40", striped_bmp(), ops::logo, kLogoPos, [](ops::Options& o) { o.logo.x = 24, o.logo.y = 40; }, 40, 1},
        {"LOGO centred with its own palette", striped_bmp(), ops::logo, kLogoPos,
         [](ops::Options& o) { o.logo.custom_palette = true; }},
        {"VGA", vga_bios(), ops::vga, kVgaPos, [](ops::Options&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryRun run(module_image(), c.second);
        c.options(run.options);
        ops::Progress quiet;
        const ops::ModuleChange change = c.run(run.request(), quiet);

        // The payload is what the payload work file held; it decodes to the
        // data: the blank logo, the PGX the picture work file held, the VGA BIOS.
        const Bytes& payload = run.staging.payload().bytes();
        const Bytes data = c.run == ops::dark  ? logo::blank_logo()
                           : c.run == ops::vga ? *c.second
                                               : run.staging.picture().bytes();
        EXPECT_EQ(lh5::decode_payload(payload), data);
        if (c.run == ops::logo) {
            ASSERT_TRUE(change.picture);
            EXPECT_EQ(change.picture->encode(), data);
            EXPECT_EQ(change.picture->top, c.top);
            EXPECT_EQ(change.picture->custom_palette(), run.options.logo.custom_palette);
        }
        EXPECT_EQ(change.module.module_pos, c.pos);
        EXPECT_EQ(change.new_header.compressed, payload.size());
        EXPECT_EQ(change.new_header.expanded, data.size());
        EXPECT_EQ(change.changed.from, c.pos);
        EXPECT_EQ(change.changed.to, c.pos + 27 + change.new_header.footprint);
        EXPECT_EQ(change.warnings.size(), c.warnings);  // 640 x 480 at 24, 40 reaches past the screen
        EXPECT_EQ(first_difference(run.output.bytes(),
                                   expected_replacement(run.rom, c.pos, static_cast<std::uint32_t>(data.size()), payload)),
                  "");
        // Lookup, write and check: the ROM is read once.
        EXPECT_EQ(run.rom_source.delivered, run.rom.size());
    }
}

TEST(Operations, WarningsAreDataWordedAlike) {
    MemoryRun logo_run(module_image(), striped_bmp());
    logo_run.options.logo.x = 600;
    logo_run.options.logo.y = 400;
    ops::Progress quiet;
    const ops::ModuleChange change = ops::logo(logo_run.request(), quiet);
    ASSERT_EQ(change.warnings.size(), 1u);
    ops::StringText text;
    EXPECT_EQ(ops::warning_text(change.warnings[0], text),
              "the logo reaches past the screen: left 600 + width 640 = 1240 > 640, top 400 + height 480 = 880 > 480");

    Bytes rom = module_image();
    put_usercode_area(rom, 0x30000, 0x8000, {{{'N', 'I', 'C', 0x01}, Bytes(0x800, 0x90)}});
    MemoryRun user_run(rom, make_option_rom(4));
    user_run.options.user.id = {'N', 'I', 'C', 0x01};
    const ops::UsercodeChange added = ops::user_add(user_run.request(), quiet);
    ASSERT_EQ(added.warnings.size(), 1u);
    // A byte of an ID that is not printable shows as the output shows image bytes.
    EXPECT_EQ(ops::warning_text(added.warnings[0], text),
              "the usercode area already holds a module with ID \"NIC\x01\"; the new one is added as well");
}

// The warnings of a position past the screen, of colours the standard
// colours change much, and of a module added without an ID.
TEST(Operations, WarningsOfCentringColourLossAndNoId) {
    BmpPlan red;
    red.width = 64;
    red.height = 8;
    red.bits_per_pixel = 24;
    red.palette.clear();
    for (int i = 0; i < 64 * 8; ++i) red.rgb.insert(red.rgb.end(), {0xC0, 0x20, static_cast<std::uint8_t>(0x40 + i % 64)});
    MemoryRun logo_run(module_image(), make_bmp(red));
    logo_run.options.logo.x = 700;
    logo_run.options.logo.y = 475;
    ops::Progress quiet;
    const ops::ModuleChange change = ops::logo(logo_run.request(), quiet);
    ops::StringText text;
    std::vector<std::string> words;
    for (const ops::Warning& warning : change.warnings) words.push_back(ops::warning_text(warning, text));
    EXPECT_EQ(words, (std::vector<std::string>{
                         "-lx700 is past the screen; the logo is centred",
                         "the logo reaches past the screen: top 475 + height 8 = 483 > 480",
                         "the standard colours change this picture's colours much; -lp keeps its own",
                     }));
    ASSERT_TRUE(change.picture_facts);
    EXPECT_GT(change.picture_facts->standard_colour_error, logo::colour_loss_bound);
    // With its own palette nothing is lost.
    MemoryRun custom_run(module_image(), make_bmp(red));
    custom_run.options.logo.custom_palette = true;
    EXPECT_TRUE(ops::logo(custom_run.request(), quiet).warnings.empty());

    Bytes rom = module_image();
    put_usercode_area(rom, 0x30000, 0x8000, {});
    MemoryRun user_run(rom, make_option_rom(4));
    const ops::UsercodeChange added = ops::user_add(user_run.request(), quiet);
    ASSERT_EQ(added.warnings.size(), 1u);
    EXPECT_EQ(ops::warning_text(added.warnings[0], text), "no -id given: the module's ID is four blanks");
}

// Pixels decoded elsewhere (the page's JPEG, GIF, WebP) go in as a picture
// file of the same pixels does, whatever the options.
TEST(Operations, DecodedPixelsGiveTheImageOfAFileOfThem) {
    BmpPlan plan;
    plan.width = 700;
    plan.height = 90;
    plan.bits_per_pixel = 24;
    plan.palette.clear();
    logo::Picture picture;
    picture.source.format = logo::PictureFormat::Jpeg;
    picture.source.kind = logo::PixelKind::Rgb;
    picture.width = 700;
    picture.height = 90;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 700; ++x)
            for (const std::uint8_t v : {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 2), std::uint8_t{0x70}}) {
                plan.rgb.push_back(v);
                picture.rgb.push_back(v);
            }
    for (const auto set : {+[](ops::LogoOptions& o) { o.fit = true; },
                           +[](ops::LogoOptions& o) { o.fit = o.dither = true; },
                           +[](ops::LogoOptions& o) { o.fit = o.custom_palette = true, o.x = 8; }}) {
        MemoryRun file_run(module_image(), make_bmp(plan));
        set(file_run.options.logo);
        ops::Progress quiet;
        ops::logo(file_run.request(), quiet);

        MemoryRun pixel_run(module_image());
        set(pixel_run.options.logo);
        ops::Request request = pixel_run.request();
        request.picture = &picture;
        const ops::ModuleChange change = ops::logo(request, quiet);
        EXPECT_EQ(first_difference(pixel_run.output.bytes(), file_run.output.bytes()), "");
        ASSERT_TRUE(change.picture_facts);
        EXPECT_EQ(change.picture_facts->source.format, logo::PictureFormat::Jpeg);
        EXPECT_TRUE(change.picture_facts->was_scaled);
    }
    // Without -fit it is refused as the file would be, naming the picture.
    MemoryRun pixel_run(module_image());
    ops::Request request = pixel_run.request();
    request.picture = &picture;
    ops::Progress quiet;
    try {
        ops::logo(request, quiet);
        ADD_FAILURE() << "taken";
    } catch (const ops::Error&) {
        EXPECT_EQ(ops::report(std::current_exception()).detail,
                  "The picture is 700 x 90: at most 640 x 480 fits the screen (-fit scales it down)");
    }
}

TEST(Operations, UserAddGivesTheModelsImageAndChangesOnlyItsRanges) {
    Bytes rom = module_image();
    put_usercode_area(rom, 0x30000, 0x8000, {{{'A', 'B', 'C', 'D'}, Bytes(0x300, 0x41)}});
    const Bytes module = few_valued_bytes(0x1234, 9);
    MemoryRun run(rom, module);
    run.options.user.exec_type = 1;
    run.options.user.id = {'B', 'I', 'N', ' '};
    run.options.user.entry_point = 0x10;
    ops::Progress quiet;
    const ops::UsercodeChange change = ops::user_add(run.request(), quiet);

    model::NewModule values;
    values.exec_type = 1;
    values.id = {'B', 'I', 'N', ' '};
    values.entry_point = 0x10;
    const model::AddResult expected = model::add_module(rom, module, values);
    ASSERT_EQ(expected.outcome, model::Outcome::Ok);
    EXPECT_EQ(first_difference(run.output.bytes(), expected.image), "");
    EXPECT_EQ(change.entry.options.load_address, 0x7C00u);  // the default of a free binary
    EXPECT_EQ(change.area.count, 2u);
    for (std::size_t i = 0; i < rom.size(); ++i) {
        bool inside = false;
        for (const ops::ByteRange& r : change.changed) inside = inside || (i >= r.from && i < r.to);
        if (!inside && run.output.bytes()[i] != rom[i]) {
            ADD_FAILURE() << "byte 0x" << std::hex << i << " changed outside the ranges the record names";
            break;
        }
    }
    EXPECT_EQ(run.rom_source.delivered, rom.size());
}

TEST(Operations, ReadingBackWhatWasWrittenGivesItBack) {
    // VGA on memory, then GETVGA of the new image: the VGA BIOS given.
    MemoryRun vga_run(module_image(), vga_bios());
    ops::Progress quiet;
    ops::vga(vga_run.request(), quiet);
    MemoryRun get_vga(vga_run.output.bytes());
    const ops::ModuleRead read = ops::get_vga(get_vga.request(), quiet);
    EXPECT_EQ(get_vga.output.bytes(), vga_bios());
    EXPECT_EQ(read.written_size, vga_bios().size());
    EXPECT_EQ(read.module.module_pos, kVgaPos);

    // DARK, then GETLOGO: the blank logo, written as its BMP.
    MemoryRun dark_run(module_image());
    ops::dark(dark_run.request(), quiet);
    MemoryRun get_logo(dark_run.output.bytes());
    const ops::LogoRead logo = ops::get_logo(get_logo.request(), quiet);
    EXPECT_EQ(logo.picture.encode(), logo::blank_logo());
    EXPECT_EQ(get_logo.output.bytes(), logo::encode_bmp(logo.picture));
}

TEST(Operations, InfoKeepsHowItEndsInTheMap) {
    const Bytes sample = read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    MemoryRun sound(sample);
    ops::Progress quiet;
    const ops::ImageMap map = ops::info(sound.request(), quiet);
    EXPECT_FALSE(map.outcome);
    EXPECT_EQ(map.chain().positions.size(), 5u);
    EXPECT_EQ(map.failed, 0u);
    ASSERT_TRUE(map.usercode());
    EXPECT_EQ(map.usercode()->area_start, 0x28000u);

    Bytes broken = sample;
    broken[0x4000 + 10] = 3;  // the logo module's method
    MemoryRun bad(broken);
    const ops::ImageMap bad_map = ops::info(bad.request(), quiet);
    ASSERT_TRUE(bad_map.outcome);
    const ops::Report failed = ops::report(bad_map.outcome);
    EXPECT_EQ(failed.message, "BIOS ROM contains modules that fail their check");
    EXPECT_EQ(failed.detail, "1 of 5 modules fail their check");
    EXPECT_EQ(failed.code, ops::ExitCode::Verification);
    EXPECT_EQ(ops::module_line_check(bad_map, 2), "method 3 unknown");

    MemoryRun blank(Bytes(0x10000, 0xFF));
    const ops::ImageMap none = ops::info(blank.request(), quiet);
    EXPECT_EQ(ops::report(none.outcome).message, "BIOS ROM contains no module chain");
    EXPECT_EQ(ops::report(none.usercode_failure()).message, "BIOS ROM contains no usercode area");
}

TEST(Operations, AFailureBeforeWritingLeavesTheOutputEmpty) {
    // A VGA BIOS that does not compress into 32 KiB.
    Bytes huge = random_bytes(40 * 1024, 3);
    huge[0] = 0x55, huge[1] = 0xAA;
    MemoryRun too_big(module_image(), huge);
    const ops::Report no_room = too_big.failure(ops::vga);
    EXPECT_EQ(no_room.message, "Out of ROM space");
    EXPECT_EQ(no_room.detail.rfind("The compressed payload needs ", 0), 0u) << no_room.detail;
    EXPECT_TRUE(too_big.output.bytes().empty());

    MemoryRun empty(module_image(), Bytes{});
    EXPECT_EQ(empty.failure(ops::logo).message, "Invalid zero length file detected");
    MemoryRun not_vga(module_image(), Bytes(100, 0x90));
    EXPECT_EQ(not_vga.failure(ops::vga).message, "Invalid VGA BIOS file");

    // A layout whose write would break the chain is found by the check: the
    // control block inside the logo module's footprint.
    Bytes rom = module_image();
    put_control_block(rom, kLogoPos + 0x100, top_address(kImageSize, kVgaPos));
    MemoryRun breaks_chain(rom);
    const ops::Report broken = breaks_chain.failure(ops::dark);
    EXPECT_EQ(broken.message, "Verification of the new image failed");
    EXPECT_EQ(broken.code, ops::ExitCode::Verification);
}

TEST(FunctionTable, EveryFunctionRunsFromItsRow) {
    const Bytes sample = read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    const Bytes bmp = read_file(std::filesystem::path(ZOZO_SOURCE_DIR) / "examples" / "logo.bmp");
    ops::Progress quiet;
    for (const ops::FunctionRow& function : ops::functions()) {
        SCOPED_TRACE(std::string(function.keyword));
        bool second = false;
        for (const ops::FileRole role : function.files) second = second || role == ops::FileRole::second;
        const std::optional<Bytes> input = !second                               ? std::nullopt
                                           : function.id == ops::Function::logo ? std::optional<Bytes>(bmp)
                                           : function.id == ops::Function::vga  ? std::optional<Bytes>(vga_bios())
                                                                                : std::optional<Bytes>(make_option_rom(4));
        MemoryRun run(sample, input);
        // The sample's usercode module, for the functions that choose one.
        if (function.required == ops::Field::id) run.options.user.id = {'N', 'I', 'C', '1'};
        function.run(run.request(), quiet);
        EXPECT_EQ(ops::find_keyword(function.keyword)->keyword, function.keyword);
        const auto has = [&](ops::FileRole role) {
            return std::find(function.files.begin(), function.files.end(), role) != function.files.end();
        };
        EXPECT_EQ(!run.output.bytes().empty(), has(ops::FileRole::output)) << "what was written";
        EXPECT_EQ(!run.folder.files().empty(), has(ops::FileRole::folder)) << "what was written into the folder";
        EXPECT_EQ(function.picture_work_file, !run.staging.picture().bytes().empty());
        EXPECT_EQ(function.payload_work_file, !run.staging.payload().bytes().empty());
    }
    EXPECT_EQ(ops::keyword_list(), "DARK, LOGO, VGA, USER, INFO, GETLOGO, GETVGA, GETUSER, EXTRACT or DELUSER");
    EXPECT_EQ(ops::find_keyword("getLogo")->id, ops::Function::get_logo);
    EXPECT_EQ(ops::find_keyword("USER")->id, ops::Function::user_list);
    EXPECT_EQ(ops::find_keyword("USERS"), nullptr);
}

}  // namespace
}  // namespace zozo::test
