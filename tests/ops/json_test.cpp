// The texts of the JSON documents: names as UTF-8 with the bytes that are
// not replaced, IDs as code points, and the one line a document is printed as.

#include "ops/json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/image_reader.hpp"
#include "ops/errors.hpp"
#include "ops/functions.hpp"
#include "ops/operations.hpp"
#include "rom/errors.hpp"
#include "usercode/errors.hpp"
#include "support/sample_layouts.hpp"
#include "support/test_data.hpp"

namespace zozo::test {
namespace {

TEST(JsonText, Utf8KeptEveryOtherByteReplaced) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"bios.rom", "bios.rom"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9.rom", "caf" + r + ".rom"},
        {"\x80", r},                                // a continuation byte alone
        {"\xC0\x80", r + r},                        // an overlong NUL
        {"\xE0\x80\xAF", r + r + r},                // an overlong "/"
        {"\xED\xA0\x80", r + r + r},                // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},        // past U+10FFFF
        {"\xE2\x82", r + r},                        // cut short
        {"\xE2\x82" "A", r + r + "A"},              // cut by another character
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        bool valid = false;
        EXPECT_EQ(ops::utf8_text(c.bytes, &valid), c.text) << ops::hex_text(c.bytes);
        EXPECT_EQ(valid, c.bytes == c.text) << ops::hex_text(c.bytes);
    }
    EXPECT_EQ(ops::hex_text("\x01\xAB\xFF"), "01ABFF");
}

TEST(JsonText, IdsAreTheirBytesAsCodePoints) {
    EXPECT_EQ(ops::code_point_text(std::string("EOF\0", 4)), std::string("EOF\0", 4));
    EXPECT_EQ(ops::code_point_text("N\xE9T\xFF"), "N\xC3\xA9T\xC3\xBF");
    // In a document the NUL is escaped and the rest is UTF-8 as it is.
    ops::Json document = ops::base_document(&ops::row(ops::Function::user_list));
    document["id"] = ops::code_point_text(std::string("EOF\0", 4));
    document["other"] = ops::code_point_text("N\xE9T\x7F");
    EXPECT_EQ(ops::json_line(document),
              "{\"zozo\":\"1.4\",\"format\":1,\"function\":\"USER\",\"id\":\"EOF\\u0000\",\"other\":\"N\xC3\xA9T\x7F\"}\n");
}

TEST(JsonText, FailuresThatDoNotFitSayByHowMuch) {
    ops::JsonRun run;
    run.function = &ops::row(ops::Function::vga);
    run.dry_run = true;
    const auto fit_of = [&](auto error) {
        return ops::failure_document(run, std::make_exception_ptr(error)).value("fit", ops::Json());
    };
    EXPECT_EQ(fit_of(rom::Error(rom::NoRoom{rom::NoRoom::Problem::over_footprint, 0x2000, 0x8000, 0x40000, 0x9000})),
              ops::Json::parse(R"({"needed":36864,"available":32768,"spare":-4096,"limit":"footprint"})"));
    EXPECT_EQ(fit_of(rom::Error(rom::NoRoom{rom::NoRoom::Problem::module_past_end, 0x3FF76, 112, 0x40000, 0})),
              ops::Json::parse(R"({"needed":139,"available":138,"spare":-1,"limit":"end_of_rom"})"));
    EXPECT_EQ(fit_of(usercode::Error(usercode::NoSpace{.where = usercode::NoSpace::Where::data, .needed = 75776,
                                                       .available = 30608})),
              ops::Json::parse(R"({"needed":75776,"available":30608,"spare":-45168,"limit":"usercode_area"})"));
    EXPECT_EQ(fit_of(usercode::Error(usercode::NoSpace{.where = usercode::NoSpace::Where::descriptor, .at = 0x3FFF0,
                                                       .rom_size = 0x40000})),
              ops::Json::parse(R"({"needed":32,"available":16,"spare":-16,"limit":"end_of_rom"})"));
    EXPECT_TRUE(fit_of(ops::Error(ops::ZeroLengthFile{})).is_null());
    const ops::Json document =
        ops::failure_document(run, std::make_exception_ptr(ops::Error(ops::ZeroLengthFile{"vga.bin"})));
    EXPECT_EQ(document["dry_run"], true);
    EXPECT_EQ(document["error"], ops::Json::parse(R"({"message":"Invalid zero length file detected",
                                                      "detail":"vga.bin is empty","file":null,"exit_code":6})"));
}

// INFO's and USER's documents written in pieces, their long lists made item
// by item, are the line json_line gives of the whole document: on the sample,
// layouts whose structures overlap, an image without a chain and a usercode
// area whose walk fails.
TEST(JsonText, DocumentsWrittenInPiecesAreTheWholeDocumentsLine) {
    std::vector<std::uint8_t> bad_walk = sample_rom();
    bad_walk[kSampleArea + kSampleSpace - 32 + 20] ^= 1;
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> images = {
        {"sample", sample_rom()},
        {"area over the logo", area_over_logo_payload()},
        {"area over two modules", area_moved(0x14000)},
        {"no chain", std::vector<std::uint8_t>(0x10000, 0xFF)},
        {"walk fails", bad_walk},
    };
    for (const auto& [what, bytes] : images) {
        SCOPED_TRACE(what);
        for (const ops::Function function : {ops::Function::info, ops::Function::user_list}) {
            MemorySource rom(bytes, "rom.bin");
            ops::Progress quiet;
            std::optional<ops::Result> result;
            try {
                result = ops::row(function).run({rom, nullptr, nullptr, nullptr, nullptr, {}}, quiet);
            } catch (const zozo::Error&) {
                continue;  // no area to list
            }
            ops::JsonRun run;
            run.function = &ops::row(function);
            run.rom_name = "rom.bin";
            run.rom_size = bytes.size();
            std::string pieces;
            ops::write_result_line(run, *result, [&](std::string_view piece) { pieces += piece; });
            const std::string whole = ops::json_line(ops::result_document(run, *result));
            EXPECT_EQ(pieces, whole);
            if (std::string(what) == "sample") {
                EXPECT_NE(whole.find("\"modules\":[{"), std::string::npos) << whole;
            }
        }
    }
}

}  // namespace
}  // namespace zozo::test
