// --json on the built tool: each function's document read field by field
// against the text the same run prints without it, on the sample, images
// built here and Debian's firmware files; the failure table of every
// function; what a document leaves out (banner, prompts, preview, bell); and
// every document against docs/zozo.schema.json.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/module_run_helpers.hpp"
#include "core/bytes.hpp"
#include "support/bmp_writer.hpp"
#include "support/json_check.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/sample_layouts.hpp"
#include "support/test_data.hpp"
#include "support/tools.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// ZOZO_SOURCE_DIR is a macro the build has to define. The tests read or copy files from this
// folder and run the tool on what lies in a TempDir, so the examples stay as they are.
const fs::path examples = fs::path(ZOZO_SOURCE_DIR) / "examples";

// Takes a regex group directly, as a sub_match converts to std::string. An optional group that did
// not match gives an empty string, on which std::stoull throws, so callers look at `matched`
// before they convert such a group.
std::uint64_t hex(const std::string& digits) { return std::stoull(digits, nullptr, 16); }
std::uint64_t dec(const std::string& digits) { return std::stoull(digits, nullptr, 10); }

// Cuts at '\n' and drops it. Empty lines are kept, and a final newline adds no empty line:
// "a\n\nb\n" gives "a", "" and "b". A last line without a newline is still returned, by the check
// after the loop.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The first list is taken by value, so the caller's list stays as it was and can serve again for
// the second run. The order is kept, with `more` at the end.
Args with(Args args, const Args& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A module header as the listings print it.
const std::string header_pattern =
    R"(([0-9A-F]{8}) (\d+) ([\s\S])\.([\s\S]) ([0-9A-F]{4}) (\d+) (\d+) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}))";

// Expects the header fields of `json` to be those of the listing's text,
// whose fields start at group `g` of `m`.
void expect_header(const Json& json, const std::smatch& m, std::size_t g) {
    // header_pattern has 11 groups, so g to g + 10 are read here: g is 1 after a plain label and 2
    // after INFO's offset column. A group added to the pattern shifts the indexes here and those
    // that callers use after the header.
    EXPECT_EQ(json["link"], hex(m[g]));
    EXPECT_EQ(json["b"], dec(m[g + 1]));
    // The two version characters can be any byte; the logo module of stored_chain has '2' and 0.
    // The pattern therefore takes [\s\S], and the comparison is made on bytes and not on the
    // document's string.
    EXPECT_EQ(code_point_bytes(json["ver"].get<std::string>()), m[g + 2].str() + "." + m[g + 3].str());
    EXPECT_EQ(json["id"], hex(m[g + 4]));
    EXPECT_EQ(json["sz"], dec(m[g + 5]));
    EXPECT_EQ(json["c"], dec(m[g + 6]));
    EXPECT_EQ(json["dest"], hex(m[g + 7]));
    EXPECT_EQ(json["expanded"], hex(m[g + 8]));
    EXPECT_EQ(json["compress"], hex(m[g + 9]));
    EXPECT_EQ(json["footpr"], hex(m[g + 10]));
}

// The line of the text that starts with `label` ("Old: "), matched against
// `label` + the header; expects there to be one.
void expect_header_line(const Json& json, const std::string& text, const std::string& label) {
    // The label goes into the pattern unescaped, so it must hold no character that means something
    // in a regex. header_pattern is anchored by the line's start and end, so a header inside a
    // longer line does not count.
    const std::regex line("^" + label + header_pattern + "$");
    for (const std::string& l : lines_of(text)) {
        std::smatch m;
        // The first matching line decides and ends the search. The label has no group of its own,
        // so the header starts at group 1.
        if (std::regex_match(l, m, line)) return expect_header(json, m, 1);
    }
    ADD_FAILURE() << "no line " << label << " in " << text;
}

// The lines a failure prints, as the command line prints them, made from
// the document's error: the file's name, the detail, the error line.
std::string failure_text(const Json& error) {
    std::string text;
    if (!error["file"].is_null()) {
        std::string name = error["file"];
        // A name that is not UTF-8 has U+FFFD in "file", from which the bytes cannot be had back,
        // while the text run prints the bytes themselves. They are rebuilt from pairs of digits:
        // "6E6FE9" gives 6E, 6F and E9.
        if (error.contains("file_hex")) {
            const std::string digits = error["file_hex"];
            name.clear();
            for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
                name.push_back(static_cast<char>(hex(digits.substr(i, 2))));
        }
        text += "\n" + name;
    }
    if (!error["detail"].is_null()) text.append("\n").append(error["detail"].get<std::string>());
    // The bell is part of the text run's error line but not of the document, so it is put back
    // here. With neither file nor detail and the message "M", the result is "\nERROR: M\a\n";
    // callers match it against the end of the output.
    return text.append("\nERROR: ").append(error["message"].get<std::string>()).append("\a\n");
}

// The prefix is written as text, so std::uppercase reaches the digits alone and the x stays small:
// 163856 becomes 0x28010. There is no padding with zeros, unlike the eight-digit columns of the
// listings.
std::string hex_at(const Json& offset) {
    std::ostringstream at;
    at << "0x" << std::uppercase << std::hex << offset.get<std::uint64_t>();
    return at.str();
}

// How INFO's text names a region of the owner map.
std::string region_words(const Json& overlap) {
    // A region name that is not in this table makes at() throw std::out_of_range, which fails the
    // test. A region added to the tool's document therefore needs its words added here.
    static const std::map<std::string, std::string> words = {
        {"control_block", "the control block"},      {"module_header", "the header of the module"},
        {"module_payload", "the payload of the module"}, {"module_fill", "the fill of the module"},
        {"area_header", "the header of the usercode area"}, {"descriptor", "the descriptor"},
        {"usercode_module", "the usercode module"},  {"free_bytes", "the free bytes of the usercode area"},
        {"usercode_area", "the usercode area"}};
    return words.at(overlap["region"].get<std::string>()) + " at " + hex_at(overlap["offset"]);
}

// The usercode section of INFO's text (whose lines end in their check, which
// INFO's document gives with what the line overlaps), or USER's listing,
// against the document's "usercode" object.
void expect_usercode_listing(const Json& usercode, const std::string& text) {
    // One pattern serves both listings. Groups 1 to 8 are the descriptor's fields; group 9, the
    // check, is optional because USER's lines end after the entry point. The ID is four bytes of
    // any kind, which is why it is not \w.
    const std::regex line(
        R"(^([\s\S]{4}) ([0-9A-F]{2})  ([0-9A-F]{8})  ([0-9A-F]{2})  ([0-9A-F]{8})  ([0-9A-F]{2})   ([0-9A-F]{2})  ([0-9A-F]{8})(?: (.+))?$)");
    std::size_t n = 0;
    bool listing = false;
    std::optional<std::uint64_t> available;
    for (const std::string& l : lines_of(text)) {
        // Lines are compared once the column titles have gone by, so a line before them that
        // happens to have the same shape is not taken for a descriptor.
        if (l.rfind(" id  rev   size   ltim loadaddr etim etyp   entry", 0) == 0) listing = true;
        std::smatch m;
        if (listing && std::regex_match(l, m, line)) {
            // This has to stop before the index below: reading a const Json array past its end is
            // undefined. A failed ASSERT leaves this helper but not the test that called it, so
            // the caller goes on with its next checks.
            ASSERT_LT(n, usercode["modules"].size()) << text;
            const Json& d = usercode["modules"][n++];
            EXPECT_EQ(code_point_bytes(d["id"]), m[1].str());
            EXPECT_EQ(d["rev"], hex(m[2]));
            EXPECT_EQ(d["size"], hex(m[3]));
            EXPECT_EQ(d["ltim"], hex(m[4]));
            EXPECT_EQ(d["loadaddr"], hex(m[5]));
            EXPECT_EQ(d["etim"], hex(m[6]));
            EXPECT_EQ(d["etyp"], hex(m[7]));
            EXPECT_EQ(d["entry"], hex(m[8]));
            // The check must be in the document exactly when the line has one. A USER listing has
            // none, and the `continue` below then skips the comparison of the overlap as well.
            EXPECT_EQ(d.contains("check"), m[9].matched) << l;
            if (!d.contains("check")) continue;
            EXPECT_EQ(d["check"], m[9].str());
            const Json& overlap = d["overlap"];
            if (overlap.is_null()) {
                EXPECT_EQ(d["check"], "ok");
            } else {
                // The words are rebuilt from the fields: the part "descriptor" over the region
                // "free_bytes" at 4096 reads "descriptor overlaps the free bytes of the usercode
                // area at 0x1000". A part other than "descriptor" is worded as data.
                EXPECT_EQ(d["check"], (overlap["part"] == "descriptor" ? "descriptor overlaps " : "data overlaps ") +
                                          region_words(overlap));
            }
        }
        if (std::regex_match(l, m, std::regex(R"(^Available usercode space: (-?\d+) bytes$)")))
            available = std::stoll(m[1]);
    }
    // Together with ASSERT_LT in the loop this proves the match in both directions: a line without
    // a module stops above, and a module without a line leaves n too small here.
    EXPECT_EQ(n, usercode["modules"].size()) << text;
    if (available) {
        EXPECT_EQ(usercode["available"], *available);
    } else {
        // Without the line about the available space the document has to say null, not 0, since 0
        // would mean an area that is full.
        EXPECT_TRUE(usercode["available"].is_null()) << text;
    }
}

// INFO's document against INFO's text of the same image.
void expect_info_agrees(const Json& doc, const std::string& text, int code) {
    // The sections are compared in the order the text prints them, and `m` is used again for each.
    // Its groups point into the string last matched, so they are read before the next search. The
    // ASSERTs return from this helper and leave the later sections unchecked.
    EXPECT_EQ(doc["function"], "INFO");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\nROM file: (\d+) bytes \(0x([0-9A-F]+)\)\n)"))) << text;
    EXPECT_EQ(doc["rom"]["size"], dec(m[1]));

    const std::regex control(R"(\nControl block at 0x([0-9A-F]+), first module pointer ([0-9A-F]{8}) \(offset 0x([0-9A-F]+)\)\n)");
    if (std::regex_search(text, m, control)) {
        const Json& block = doc["control_block"];
        ASSERT_TRUE(block.is_object()) << doc.dump();
        EXPECT_EQ(block["offset"], hex(m[1]));
        EXPECT_EQ(block["first_module"], hex(m[2]));
        EXPECT_EQ(block["first_module_offset"], hex(m[3]));
        // The flag is true just when the text has its sentence about the pointer. The newlines on
        // both sides make sure that a whole line is found.
        EXPECT_EQ(block["first_module_past_end"],
                  text.find("\nThe first module pointer points past the end of the file.\n") != std::string::npos);
    } else {
        EXPECT_TRUE(doc["control_block"].is_null()) << doc.dump();
    }
    // A search for the control block that failed ends the text after the
    // size; the document still holds the usercode area as scanned.
    const bool searched = text.find("\nNo control block with a first module.\n") != std::string::npos ||
                          !doc["control_block"].is_null();

    // The module lines: offset, header, type, check.
    const std::string chain = text.substr(0, text.find("\nUsercode area at "));
    // Group 1 is the module's offset, 2 to 12 the header, 13 the type and 14 the check. The text
    // was cut before the usercode area; where there is none, find gives npos and substr keeps the
    // whole text.
    const std::regex module("^([0-9A-F]{8}) " + header_pattern + " (.{8}) (.+)$");
    std::size_t n = 0;
    for (const std::string& l : lines_of(chain)) {
        if (!std::regex_match(l, m, module)) continue;
        ASSERT_LT(n, doc["modules"].size()) << text;
        const Json& json = doc["modules"][n++];
        EXPECT_EQ(json["offset"], hex(m[1]));
        expect_header(json, m, 2);
        const std::string type = m[13];
        // The type column is eight characters wide, so "logo" comes with four spaces. Any other
        // content, such as that of a module which is neither logo nor VGA BIOS, has to be null in
        // the document.
        EXPECT_EQ(json["type"], type == "logo    " ? Json("logo") : type == "VGA BIOS" ? Json("vga") : Json(nullptr));
        EXPECT_EQ(json["check"], m[14].str());
        // A footprint that reaches over something is the check unless the
        // payload's own check fails first.
        const Json& overlap = json["overlap"];
        const std::string check = json["check"];
        // There are three cases. Without an overlap the check must not speak of one; with one that
        // the check names, the words are rebuilt below; with one hidden behind another failed
        // check, nothing more is compared.
        if (overlap.is_null()) {
            EXPECT_FALSE(check.starts_with("footprint reaches over")) << l;
        } else if (check.starts_with("footprint reaches over")) {
            EXPECT_EQ(overlap["part"], "footprint");
            const std::string region = overlap["region"];
            // Any part of the usercode area is named as the area.
            EXPECT_EQ(check, region == "module_header"   ? "footprint reaches over the header at " + hex_at(overlap["offset"])
                             : region == "control_block" ? "footprint reaches over " + region_words(overlap)
                                                         : "footprint reaches over the usercode area at " +
                                                               hex_at(doc["usercode"]["offset"]));
        }
    }
    EXPECT_EQ(n, doc["modules"].size()) << text;

    // The decoding budget, and the line that says what it left undecoded.
    const Json& decoding = doc["decoding"];
    // The larger of 64 times the file and 256 MiB. For an image of 256 KiB the first is 16 MiB, so
    // the limit is 256 MiB; the size of the file begins to count above 4 MiB.
    EXPECT_EQ(decoding["limit"], std::max<std::uint64_t>(64 * doc["rom"]["size"].get<std::uint64_t>(), 256u << 20));
    // The line is printed when something was left undecoded, so its absence has to go with a count
    // of 0 and a null offset. Among the built images, bombs.rom is the one laid out to pass the
    // limit.
    if (std::regex_search(text, m, std::regex(R"(the LH5 payloads of (\d+) modules, from 0x([0-9A-F]+) on, were)"))) {
        EXPECT_EQ(decoding["undecoded"], dec(m[1]));
        EXPECT_EQ(decoding["first_undecoded"], hex(m[2]));
    } else {
        EXPECT_EQ(decoding["undecoded"], 0);
        EXPECT_TRUE(decoding["first_undecoded"].is_null());
    }

    // The usercode area.
    if (!searched) {
        // The text broke off before the usercode area, so there is nothing to hold the document's
        // area against. What remains to check is that this was a file error, as for cutblock.rom.
        EXPECT_EQ(doc["error"]["exit_code"], 2) << doc.dump();
    } else if (std::regex_search(text, m, std::regex(R"(\nUsercode area at 0x([0-9A-F]+):\n)"))) {
        const Json& usercode = doc["usercode"];
        ASSERT_TRUE(usercode.is_object()) << doc.dump();
        EXPECT_EQ(usercode["offset"], hex(m[1]));
        // Only the text from the area's heading on is passed, so that the module lines above it
        // cannot be mistaken for the listing.
        expect_usercode_listing(usercode, text.substr(text.find("\nUsercode area at ")));
        if (std::regex_search(text, m, std::regex(R"(\nThe usercode area is not sound: ([^\n]+)\n)"))) {
            EXPECT_EQ(usercode["error"]["message"], m[1].str());
        } else {
            EXPECT_TRUE(usercode["error"].is_null());
        }
        EXPECT_TRUE(doc["usercode_error"].is_null());
    } else {
        EXPECT_TRUE(doc["usercode"].is_null()) << doc.dump();
        if (std::regex_search(text, m, std::regex(R"(\nThe usercode area cannot be searched: ([^\n]+)\n)"))) {
            const Json& error = doc["usercode_error"];
            // The text shows one sentence for an error that can have two parts: the detail where
            // there is one, otherwise the message.
            EXPECT_EQ(error["detail"].is_null() ? error["message"] : error["detail"], m[1].str());
        } else {
            EXPECT_TRUE(doc["usercode_error"].is_null()) << doc.dump();
        }
    }

    // Success is told twice, by "ok" and by the absence of "error"; a null "error" would not do.
    // On failure the text may hold a report before the error lines, so its end is what is
    // compared.
    EXPECT_EQ(doc["ok"], code == 0);
    if (code == 0) {
        EXPECT_FALSE(doc.contains("error"));
    } else {
        ASSERT_TRUE(doc.contains("error")) << doc.dump();
        EXPECT_EQ(doc["error"]["exit_code"], code);
        EXPECT_TRUE(text.ends_with(failure_text(doc["error"]))) << text;
    }
}

// Runs `args` twice in `dir`, with -n and with --json; returns the text run
// and the document, whose text joins `documents`.
struct TwoRuns {
    // The parsed `doc` is kept beside the raw output, because references into it are held by the
    // tests; a TwoRuns must outlive such references.
    ProcessResult text;
    ProcessResult json;
    Json doc;
};
// Two argument lists are taken because both runs share `dir`: a function that writes needs an
// output name for each, such as text.rom and json.rom, or the second run would meet the file of
// the first.
TwoRuns run_both(const Args& text_args, const Args& json_args, const fs::path& dir,
                 std::vector<std::string>& documents) {
    TwoRuns r;
    r.text = run_zozo(with(text_args, {"-n"}), dir);
    r.json = run_zozo(with(json_args, {"--json"}), dir);
    r.doc = json_document(r.json);
    // The document is stored before it is compared, so that one whose exit code or bell check
    // fails still goes to the schema check at the end of the test.
    documents.push_back(r.json.out);
    EXPECT_EQ(r.json.exit_code, r.text.exit_code) << r.text.out << r.json.out;
    EXPECT_EQ(r.json.err, "");
    // JSON writes control characters inside strings as escapes, so a raw bell in the output could
    // only have been printed outside the document.
    EXPECT_EQ(r.json.out.find('\a'), std::string::npos);
    return r;
}

// A chain of stored modules (whose checks need no LH5 data): an other
// module, a logo module and a VGA BIOS module.
RomPlan stored_chain() {
    // Callers change this plan by index: 0 is the other module, 1 the logo and 2 the VGA BIOS, so
    // the order has to stay. In the first two, `expanded` equals the payload's length, 0x100 and
    // 0x80, as fits a payload that is stored. The logo's payload is zeros and holds no picture.
    RomPlan plan;
    plan.control_block = 0x3E000;
    plan.modules = {
        ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x100, .footprint = 0x200,
                   .payload = Bytes(0x100, 0x42)},
        ModulePlan{.offset = 0x2000, .ver = {'2', 0}, .id = 0x4C00, .sz = 1, .method = 0, .expanded = 0x80,
                   .footprint = 0x1000, .payload = Bytes(0x80, 0)},
        ModulePlan{.offset = 0x10000, .id = 0x5200, .method = 0, .expanded = 0x800, .footprint = 0x8000,
                   .payload = make_option_rom(4)},
    };
    return plan;
}

// The images INFO and USER are read on: the sample, built layouts and
// Debian's firmware files (those installed).
std::vector<std::pair<std::string, Bytes>> images() {
    std::vector<std::pair<std::string, Bytes>> list;
    // The names carry meaning: the listing test takes names ending in .bin or starting with pxe or
    // efi for Debian's firmware and expects exit code 4. A built image must therefore keep clear
    // of them.
    list.emplace_back("sample.rom", read_file(examples / "sample.rom"));
    list.emplace_back("modules.rom", module_image());
    // A header takes 27 bytes. first.rom points 26 bytes before the end, one too few, and link.rom
    // leaves 10. In over.rom the footprint ends at 0x1000 + 27 + 0x1000 - 26 = 0x2001, one byte
    // into the header at 0x2000. loop.rom links the last module back to the first.
    const std::pair<const char*, std::function<void(RomPlan&)>> changes[] = {
        {"sound.rom", [](RomPlan&) {}},
        {"method.rom", [](RomPlan& p) { p.modules[0].method = 9; }},
        {"loop.rom", [](RomPlan& p) { p.modules[2].link = top_address(p.size, 0x1000); }},
        {"link.rom", [](RomPlan& p) { p.modules[2].link = top_address(p.size, p.size - 10); }},
        {"first.rom", [](RomPlan& p) { p.first_module = top_address(p.size, p.size - 26); }},
        {"cut.rom", [](RomPlan& p) { p.modules[2].expanded = p.size; }},
        {"over.rom", [](RomPlan& p) { p.modules[0].footprint = 0x1000 - 26; }},
        {"nochain.rom", [](RomPlan& p) { p.control_block.reset(); }},
    };
    // The plan is made anew for each entry, so the changes do not add up.
    for (const auto& [name, change] : changes) {
        RomPlan plan = stored_chain();
        change(plan);
        list.emplace_back(name, make_rom(plan));
    }
    // Usercode areas: sound with two modules, a walk that fails at its
    // second descriptor, and one that cannot be searched (cut short).
    Bytes user = make_rom(stored_chain());
    // The area is written into the finished image in place. The second ID ends in 0xE9, which is
    // no UTF-8 on its own, so the listings are also compared on an ID that JSON cannot carry as
    // raw bytes.
    put_usercode_area(user, 0x20000, 0x1000,
                      {UsercodeModulePlan{{'B', 'O', 'O', 'T'}, Bytes(64, 1)},
                       UsercodeModulePlan{{'N', 'E', 'T', 0xE9}, make_option_rom(4), 0x12, 3, 6, 0, 0, 3}});
    list.emplace_back("user.rom", user);
    // user.rom is already in the list as a copy, so the flipped bit reaches badwalk.rom alone. The
    // exclusive or changes the byte whatever its value was.
    user[0x20000 + 0x1000 - 64 + 16] ^= 1;
    list.emplace_back("badwalk.rom", user);
    Bytes cut(0x1000, 0);
    cut[cut.size() - 2] = 'U';
    list.emplace_back("usercut.rom", cut);
    // The sample cut short inside its control block.
    Bytes block = read_file(examples / "sample.rom");
    // The control block starts at 0x3E000, so 100 bytes of it are left.
    block.resize(0x3E000 + 100);
    list.emplace_back("cutblock.rom", block);
    // Structures that overlap: an area over the logo's payload; one whose
    // descriptors lie in the last module's payload; a footprint into the
    // next module's header.
    list.emplace_back("overlogo.rom", area_over_logo_payload());
    list.emplace_back("overvga.rom", area_moved(0x14000));
    Bytes reach = read_file(examples / "sample.rom");
    // The footprint field lies 23 bytes into the header. The value is 0xBFE6, and 0x4000 + 27 +
    // 0xBFE6 is 0x10001: the footprint reaches exactly one byte into the header at 0x10000. One
    // less would only touch it.
    put_u32le(reach.data() + 0x4000 + 23, 0x10000 - 0x4000 - 27 + 1);
    list.emplace_back("reach.rom", reach);
    // Payloads that expand to more than INFO decodes.
    RomPlan bombs;
    // Twenty payloads of 16 MiB expand to 320 MiB, more than the limit of 256 MiB. The modules
    // stand 0x40 = 64 bytes apart and take 27 + 25 = 52 bytes each, so they do not overlap and the
    // decoding limit is what this image tests.
    bombs.control_block = 0x3E000;
    for (std::uint32_t i = 0; i < 20; ++i)
        bombs.modules.push_back(ModulePlan{.offset = 0x1000 + 0x40 * i, .id = 0x4300, .expanded = 16u << 20,
                                           .footprint = 25, .payload = zero_run_payload(16u << 20)});
    list.emplace_back("bombs.rom", make_rom(bombs));
    for (const char* path : {"/usr/share/seabios/bios.bin", "/usr/share/seabios/bios-256k.bin",
                             "/usr/share/seabios/vgabios-stdvga.bin", "/usr/share/vgabios/vgabios-cirrus.bin",
                             "/usr/lib/ipxe/qemu/pxe-virtio.rom", "/usr/lib/ipxe/qemu/efi-e1000.rom"}) {
        // Files that are not installed are left out without a failure, so the length of the list
        // differs between machines. The test prints how many were read.
        if (fs::exists(path)) list.emplace_back(fs::path(path).filename().string(), read_file(path));
    }
    return list;
}

// INFO is first compared with its own text; its document then serves as the reference for USER on
// the same image. An error both forms of INFO share can still show in the sizes, which are also
// held against the bytes written.
TEST(JsonCli, InfoAndUserListingAgreeWithTheirText) {
    std::vector<std::string> documents;
    std::size_t firmware = 0;
    for (const auto& [name, bytes] : images()) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_file(dir / name, bytes);
        const TwoRuns info = run_both({"INFO", name}, {"INFO", name}, dir.path(), documents);
        EXPECT_EQ(info.doc["rom"]["file"], name);
        EXPECT_EQ(info.doc["rom"]["size"], bytes.size());
        expect_info_agrees(info.doc, info.text.out, info.text.exit_code);
        if (name.ends_with(".bin") || name.starts_with("pxe") || name.starts_with("efi")) {
            // Debian's firmware has no control block of this family.
            ++firmware;
            EXPECT_EQ(info.text.exit_code, 4);
            EXPECT_EQ(info.doc["error"]["message"], "BIOS ROM contains no module chain");
        }

        const TwoRuns user = run_both({"USER", name}, {"USER", name}, dir.path(), documents);
        if (info.doc["usercode"].is_object()) {
            // USER lists what INFO shows, and fails as the walk failed.
            Json listed = info.doc["usercode"];
            // INFO adds "check" and "overlap" to each descriptor and USER does not. With these two
            // removed from a copy, the whole objects must be equal, so the offset, the available
            // space and the error are compared as well.
            for (Json& d : listed["modules"]) {
                d.erase("check");
                d.erase("overlap");
            }
            EXPECT_EQ(user.doc["usercode"], listed);
            expect_usercode_listing(user.doc["usercode"], user.text.out);
            EXPECT_EQ(user.doc.contains("error"), user.text.exit_code != 0);
            if (user.text.exit_code != 0) {
                EXPECT_EQ(user.doc["error"], info.doc["usercode"]["error"]);
            }
        } else {
            // Where INFO found no area, USER has nothing to list: it must fail, and leave the key
            // out instead of giving null.
            EXPECT_FALSE(user.doc.contains("usercode")) << user.json.out;
            EXPECT_NE(user.text.exit_code, 0);
        }
        if (user.text.exit_code != 0) {
            EXPECT_TRUE(user.text.out.ends_with(failure_text(user.doc["error"])));
        }
        // Neither function may leave a file behind, so after four runs the folder still holds the
        // image alone.
        EXPECT_EQ(dir.entries(), Args{name});
    }
    std::printf("[ note ] %zu of Debian's firmware files read\n", firmware);
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

// The descriptor of a USER -v dump ("ModId Offset ...") against the document's.
void expect_descriptor_dump(const Json& descriptor, const std::string& text, std::uint32_t area) {
    // Groups 1 to 9 are compared below; the tenth has to be there for the line to match but is not
    // compared.
    const std::regex dump(
        R"(^([\s\S]{4})  ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{2})   ([0-9A-F]{2}) ([0-9A-F]{2}) ([0-9A-F]{2}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8})$)");
    std::smatch last;
    bool found = false;
    // The vector needs a name. `last` keeps iterators into the line it matched, and they would
    // dangle after the loop if the lines were a temporary in the loop's head.
    const std::vector<std::string> lines = lines_of(text);
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_match(l, m, dump)) {
            // The dump can hold more than one line of this form, and the last is the one compared.
            last = m;
            found = true;
        }
    }
    ASSERT_TRUE(found) << text;
    EXPECT_EQ(code_point_bytes(descriptor["id"]), last[1].str());
    // The text counts from the start of the area and the document from the start of the file. An
    // offset of 00000010 in an area at 0x28000 has to be 0x28010 in the document.
    EXPECT_EQ(descriptor["offset"], area + hex(last[2]));
    EXPECT_EQ(descriptor["size"], hex(last[3]));
    EXPECT_EQ(descriptor["rev"], hex(last[4]));
    EXPECT_EQ(descriptor["ltim"], hex(last[5]));
    EXPECT_EQ(descriptor["etim"], hex(last[6]));
    EXPECT_EQ(descriptor["etyp"], hex(last[7]));
    EXPECT_EQ(descriptor["loadaddr"], hex(last[8]));
    EXPECT_EQ(descriptor["entry"], hex(last[9]));
}

std::vector<std::string> warnings_of(const std::string& text) {
    std::vector<std::string> warnings;
    // The 9 is the length of "Warning: ". The order of the lines is kept, as the document's list
    // is compared element by element.
    for (const std::string& l : lines_of(text))
        if (l.starts_with("Warning: ")) warnings.push_back(l.substr(9));
    return warnings;
}

// The pictures of LOGO's cases: 24-bit BMPs larger than the screen, of a
// width not a multiple of 8, of four colours and of colours far from the
// standard ones; the sample's logo as GETLOGO writes it as a PNG.
void write_pictures(const fs::path& dir) {
    // Colours are appended row by row from y = 0, three bytes a pixel, so width x height calls of
    // `colour` fill the plan. The palette is emptied because a 24-bit picture stores its colours
    // in the pixels.
    const auto picture = [](std::int32_t width, std::int32_t height, auto colour) {
        BmpPlan plan;
        plan.width = width;
        plan.height = height;
        plan.bits_per_pixel = 24;
        plan.palette.clear();
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                const std::array<std::uint8_t, 3> c = colour(x, y);
                plan.rgb.insert(plan.rgb.end(), c.begin(), c.end());
            }
        return make_bmp(plan);
    };
    // The formulas below stay within a byte, so the cast cuts nothing off: x / 3 reaches 239 at x
    // = 719, and y * 12 reaches 228 at y = 19. A larger picture would wrap and change its number
    // of colours.
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    write_file(dir / "wide.bmp", picture(720, 60, [&](int x, int y) {
                   return std::array<std::uint8_t, 3>{u8(x / 3), u8(y * 4), u8(255 - x / 3)};
               }));
    // The next multiple of 8 after 123 is 128, which leaves 5 columns to pad.
    write_file(dir / "odd.bmp", picture(123, 20, [&](int x, int y) {
                   return std::array<std::uint8_t, 3>{u8(x * 2), u8(y * 12), 90};
               }));
    // x / 4 * 60 divides first, so the 16 columns give 0, 60, 120 and 180: four colours in stripes
    // of four columns, few enough for a palette of 16 to keep them.
    write_file(dir / "few.bmp", picture(16, 4, [&](int x, int) {
                   return std::array<std::uint8_t, 3>{u8(x / 4 * 60), 200, 30};
               }));
    write_file(dir / "far.bmp", picture(32, 8, [&](int, int) { return std::array<std::uint8_t, 3>{140, 70, 200}; }));
    // sample.rom has to be in `dir` before this call. A failure here returns from the helper
    // alone, and the case that reads logo.png then fails for want of its file.
    ASSERT_EQ(run_zozo({"GETLOGO", "sample.rom", "logo.png", "-s"}, dir).exit_code, 0);
}

// LOGO's picture line of -v against the document's picture: "Logo 640 x 53
// at left 0, top 213, BMP 24-bit, scaled from 720 x 60 to 640 x 53, 4,830
// colours reduced to the standard colours (dithered)".
void expect_picture_line(const Json& p, const std::string& text) {
    std::smatch m;
    // Group 5 is the source's kind, matched as briefly as possible so that the optional parts
    // after it get their own groups: 6 to 10 the scaling, 11 to 13 the padding, 14 the colours, 15
    // the choice and 16 the dithering. The indexes below depend on this count.
    const std::regex line(
        R"(\nLogo (\d+) x (\d+) at left (\d+), top (\d+), (.+?)(, scaled from (\d+) x (\d+) to (\d+) x (\d+))?)"
        R"((, padded from (\d+) to (\d+) columns)?, ([\d,]+) colours? )"
        R"((reduced to the standard colours|kept as a custom palette|reduced to a custom palette of 16)( \(dithered\))?\n)");
    ASSERT_TRUE(std::regex_search(text, m, line)) << text;
    EXPECT_EQ(p["width"], dec(m[1]));
    EXPECT_EQ(p["height"], dec(m[2]));
    EXPECT_EQ(p["left"], dec(m[3]));
    EXPECT_EQ(p["top"], dec(m[4]));
    const Json& source = p["source"];
    const std::string kinds[][2] = {{"palette", "palette"}, {"grey", "grey"}, {"grey_alpha", "grey + alpha"},
                                    {"rgb", "RGB"}, {"rgba", "RGBA"}};
    if (source["format"] == "PNG") {
        std::string words = "PNG ";
        for (const auto& k : kinds)
            if (source["kind"] == k[0]) words += k[1];
        // For a PNG the depth is named when it is not 8. A palette picture of 4 bits with
        // interlacing reads "PNG palette 4-bit interlaced", one of 8 bits without it just "PNG
        // palette".
        if (source["bits"] != 8) words.append(" ").append(std::to_string(source["bits"].get<int>())).append("-bit");
        if (source["interlaced"] == true) words += " interlaced";
        EXPECT_EQ(m[5].str(), words);
        EXPECT_TRUE(source["compression"].is_null());
        EXPECT_TRUE(source["header_size"].is_null());
    } else {
        ASSERT_EQ(source["format"], "BMP");
        // A BMP always names its depth, unlike a PNG. Compression words follow it, and a header of
        // 12 bytes, the old OS/2 form, comes last. A compression with no words here would leave
        // the text unmatched if the text names it.
        std::string words = "BMP ";
        words.append(std::to_string(source["bits"].get<int>())).append("-bit");
        if (source["compression"] == "rle8") words += " RLE8";
        if (source["compression"] == "rle4") words += " RLE4";
        if (source["compression"] == "bit_fields") words += " bit fields";
        if (source["header_size"] == 12) words += " OS/2";
        EXPECT_EQ(m[5].str(), words);
        EXPECT_EQ(source["kind"], source["bits"].get<int>() <= 8 ? "palette" : "rgb");
    }
    if (m[6].matched) {
        // "read" is the size in the picture file and "scaled" the size after fitting: 720 x 60 and
        // 640 x 53 in the example above. Parsing the expected object compares its keys too, so an
        // extra field fails.
        EXPECT_EQ(p["read"], Json::parse("{\"width\":" + m[7].str() + ",\"height\":" + m[8].str() + "}"));
        EXPECT_EQ(p["scaled"], Json::parse("{\"width\":" + m[9].str() + ",\"height\":" + m[10].str() + "}"));
    } else {
        EXPECT_TRUE(p["scaled"].is_null());
        // Without scaling only the height is sure to be that of the file. The width can have grown
        // by padding, as when 123 columns become 128.
        EXPECT_EQ(p["read"]["height"], p["height"]);
    }
    if (m[11].matched) {
        // Padding counts the columns added, 128 - 123 = 5, and the width reported is the one after
        // it.
        EXPECT_EQ(p["padding"], dec(m[13]) - dec(m[12]));
        EXPECT_EQ(p["width"], dec(m[13]));
    } else {
        EXPECT_EQ(p["padding"], 0);
    }
    std::string count = m[14];
    // The text groups digits with commas, at which std::stoull would stop: "4,830" would be read
    // as 4.
    std::erase(count, ',');
    EXPECT_EQ(p["colours"], dec(count));
    const std::string choice = p["colour_choice"];
    EXPECT_EQ(m[15].str(), choice == "standard" ? "reduced to the standard colours"
                           : choice == "chosen" ? "reduced to a custom palette of 16"
                                                : "kept as a custom palette");
    // A palette of its own goes with both "chosen" and the kept colours; only the standard colours
    // do without.
    EXPECT_EQ(p["palette"], choice != "standard");
    EXPECT_EQ(p["dithered"], m[16].matched);
    const std::string loss = "the standard colours change this picture's colours much; -lp keeps its own";
    EXPECT_EQ(p["colour_loss"], text.find("\nWarning: " + loss + "\n") != std::string::npos);
}

// Each case writes the same change twice, as text.rom with -v and as json.rom. The two images must
// be equal byte for byte, and the document is then held against the printed lines and against the
// bytes of the image, so neither output is taken on trust from the other.
TEST(JsonCli, WritingFunctionsDescribeTheirChange) {
    struct Case {
        const char* what;
        Args args;  // without the output
    };
    const Case cases[] = {
        {"DARK", {"DARK", "sample.rom"}},
        {"LOGO", {"LOGO", "sample.rom", "logo.bmp"}},
        {"LOGO off the screen", {"LOGO", "sample.rom", "logo.bmp", "-lx600", "-ly400"}},
        {"LOGO with its palette", {"LOGO", "sample.rom", "logo.bmp", "-lp", "-lx8", "-ly0"}},
        {"LOGO past the screen", {"LOGO", "sample.rom", "logo.bmp", "-lx700"}},
        // True colour: scaled and dithered, padded, own colours chosen or
        // kept, colours the standard ones change much; GETLOGO's PNG.
        {"LOGO scaled and dithered", {"LOGO", "sample.rom", "wide.bmp", "-fit", "-dither"}},
        {"LOGO padded with colours chosen", {"LOGO", "sample.rom", "odd.bmp", "-fit", "-lp"}},
        {"LOGO of few colours kept", {"LOGO", "sample.rom", "few.bmp", "-lp"}},
        {"LOGO of colours far from the standard ones", {"LOGO", "sample.rom", "far.bmp"}},
        {"LOGO of a PNG", {"LOGO", "sample.rom", "logo.png", "-lp"}},
        {"VGA", {"VGA", "sample.rom", "vga.bin"}},
        {"USER option ROM of a known ID", {"USER", "sample.rom", "nic.rom", "-idNIC1", "-r2A", "-ltim3", "-etim7"}},
        {"USER free binary", {"USER", "sample.rom", "vga.bin", "-idV\xE9", "-etyp1", "-la8000", "-ent4"}},
        {"USER module of another image", {"USER", "modules.rom", "nic.rom"}},
        // Debian's firmware: a VGA BIOS of seabios, and one as a free binary.
        {"VGA of Debian's VGA BIOS", {"VGA", "sample.rom", "/usr/share/seabios/vgabios-stdvga.bin"}},
        {"USER of Debian's VGA BIOS", {"USER", "sample.rom", "/usr/share/seabios/vgabios-bochs-display.bin", "-etyp1"}},
    };
    std::vector<std::string> documents;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        // Only a third argument with an absolute path is looked up, as only Debian's files are
        // given that way; where the file is not installed the case is passed over.
        if (args.size() > 2 && args[2].starts_with("/") && !fs::exists(args[2])) continue;
        TempDir dir;
        // A firmware file is run as a copy in the folder, named as the tool
        // would be given it: the same on every system the tests run on.
        if (args.size() > 2 && args[2].starts_with("/")) {
            const std::string name = fs::path(args[2]).filename().string();
            write_file(dir / name, read_file(args[2]));
            args[2] = name;
        }
        fs::copy_file(examples / "sample.rom", dir / "sample.rom");
        fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
        write_file(dir / "vga.bin", make_option_rom(48, 0x3C));
        write_file(dir / "nic.rom", make_option_rom(4));
        Bytes modules = module_image();
        // module_image gets an area without modules, so that USER has somewhere to add to in an
        // image other than the sample.
        put_usercode_area(modules, 0x30000, 0x4000, {});
        write_file(dir / "modules.rom", modules);
        // This runs GETLOGO on sample.rom, so it has to come after the copy above.
        write_pictures(dir.path());
        // -v goes to the text run alone: it prints the headers, the picture line and the
        // descriptor dump that the checks below look for. The document has to hold the same
        // without it.
        const TwoRuns r = run_both(with(args, {"text.rom", "-v"}), with(args, {"json.rom"}), dir.path(), documents);
        ASSERT_EQ(r.text.exit_code, 0) << r.text.out;
        const Json& doc = r.doc;
        const Bytes input = read_file(dir / args[1]);
        const Bytes image = read_file(dir / "json.rom");
        EXPECT_EQ(image, read_file(dir / "text.rom"));
        EXPECT_EQ(doc["function"], args[0]);
        EXPECT_EQ(doc["rom"]["file"], args[1]);
        EXPECT_EQ(doc["rom"]["size"], input.size());
        EXPECT_EQ(doc["dry_run"], false);
        EXPECT_EQ(doc["output"]["file"], "json.rom");
        EXPECT_EQ(doc["output"]["size"], image.size());
        std::vector<std::string> warnings;
        for (const Json& w : doc["warnings"]) warnings.push_back(code_point_bytes(w));
        EXPECT_EQ(warnings, warnings_of(r.text.out));
        const Json& fit = doc["fit"];
        // Signed numbers are used because the spare room is below zero when something does not
        // fit. These cases succeed, so it must be 0 or more.
        EXPECT_EQ(fit["spare"], fit["available"].get<std::int64_t>() - fit["needed"].get<std::int64_t>());
        EXPECT_GE(fit["spare"], 0);

        if (args[0] != "USER") {
            const Json& module = doc["module"];
            expect_header_line(module["old"], r.text.out, "Old: ");
            expect_header_line(module["new"], r.text.out, "New: ");
            // The new header is where the document says, in the image written.
            const std::uint32_t at = module["offset"];
            // The compressed size lies 19 bytes into the header and the footprint 23. Reading them
            // from the image shows that the offset in the document is that of a header really
            // written there.
            EXPECT_EQ(u32_at(image, at + 19), module["new"]["compress"]);
            EXPECT_EQ(u32_at(image, at + 23), module["new"]["footpr"]);
            EXPECT_EQ(module["type"], args[0] == "VGA" ? "vga" : "logo");
            EXPECT_EQ(fit["limit"], "footprint");
            EXPECT_EQ(fit["needed"], module["new"]["compress"]);
            EXPECT_EQ(fit["available"], module["new"]["footpr"]);
            // The range runs over the 27 bytes of the header and the whole footprint, even where
            // the new payload is shorter. Its end is exclusive: a module at 0x4000 with a
            // footprint of 0x100 gives 0x411B, and the byte there must be the input's.
            const std::uint64_t end = at + 27 + module["new"]["footpr"].get<std::uint64_t>();
            EXPECT_EQ(doc["changed"], Json::parse("[{\"from\":" + std::to_string(at) + ",\"to\":" + std::to_string(end) + "}]"));
            EXPECT_TRUE(std::equal(input.begin(), input.begin() + at, image.begin()));
            EXPECT_TRUE(std::equal(input.begin() + static_cast<std::ptrdiff_t>(end), input.end(),
                                   image.begin() + static_cast<std::ptrdiff_t>(end)));
            if (args[0] == "LOGO") {
                expect_picture_line(doc["picture"], r.text.out);
            } else {
                EXPECT_FALSE(doc.contains("picture"));
            }
        } else {
            // The listings of the input and of the output: the space the
            // module had, and the new descriptor, last before the end one.
            const TwoRuns before = run_both({"USER", args[1]}, {"USER", args[1]}, dir.path(), documents);
            const TwoRuns after = run_both({"USER", "json.rom"}, {"USER", "json.rom"}, dir.path(), documents);
            const Json& descriptor = doc["descriptor"];
            const std::uint32_t area = before.doc["usercode"]["offset"];
            expect_descriptor_dump(descriptor, r.text.out, area);
            const Json& listed = after.doc["usercode"]["modules"];
            // The end descriptor is listed too and stays last, so the new module is the one before
            // it. Fewer than two entries would make size() - 2 wrap round.
            ASSERT_GE(listed.size(), 2u);
            EXPECT_EQ(listed[listed.size() - 2], descriptor);
            EXPECT_EQ(fit["limit"], "usercode_area");
            EXPECT_EQ(fit["available"], before.doc["usercode"]["available"]);
            EXPECT_EQ(fit["needed"], descriptor["size"]);
            const Bytes module = read_file(dir / args[2]);
            const std::uint32_t at = descriptor["offset"];
            EXPECT_TRUE(std::equal(module.begin(), module.end(), image.begin() + at));
            // The first range covers just the bytes of the module, from its offset to offset +
            // size. Further ranges are not checked here.
            EXPECT_EQ(doc["changed"][0]["from"], at);
            EXPECT_EQ(doc["changed"][0]["to"], at + module.size());
        }
    }
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

TEST(JsonCli, ReadFunctionsTellWhatTheyWrote) {
    std::vector<std::string> documents;
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
    // own.rom gets a logo at another place and with a palette of its own, so GETLOGO is checked on
    // values that differ from the sample's, including the optional -lp.
    ASSERT_EQ(run_zozo({"LOGO", "sample.rom", "logo.bmp", "own.rom", "-lp", "-lx40", "-ly7", "-s"}, dir.path()).exit_code, 0);
    const TwoRuns info = run_both({"INFO", "sample.rom"}, {"INFO", "sample.rom"}, dir.path(), documents);
    for (const char* rom : {"sample.rom", "own.rom"}) {
        SCOPED_TRACE(rom);
        const TwoRuns logo = run_both({"GETLOGO", rom, "text.bmp"}, {"GETLOGO", rom, "json.bmp"}, dir.path(), documents);
        ASSERT_EQ(logo.text.exit_code, 0) << logo.text.out;
        std::smatch m;
        // Group 5 holds all the switches that would put the logo back, and group 6 inside it is
        // the optional " -lp". The palette flag of the document has to agree with that group.
        ASSERT_TRUE(std::regex_search(logo.text.out, m,
                                      std::regex(R"(\nLogo (\d+) x (\d+) at left (\d+), top (\d+): LOGO \.\.\. (-lx\d+ -ly\d+( -lp)?)\n)")))
            << logo.text.out;
        const Json& p = logo.doc["picture"];
        EXPECT_EQ(p["width"], dec(m[1]));
        EXPECT_EQ(p["height"], dec(m[2]));
        EXPECT_EQ(p["left"], dec(m[3]));
        EXPECT_EQ(p["top"], dec(m[4]));
        EXPECT_EQ(logo.doc["switches"], m[5].str());
        EXPECT_EQ(p["palette"], m[6].matched);
        EXPECT_EQ(logo.doc["output"]["file"], "json.bmp");
        EXPECT_EQ(logo.doc["output"]["size"], fs::file_size(dir / "json.bmp"));
        EXPECT_EQ(read_file(dir / "json.bmp"), read_file(dir / "text.bmp"));
        EXPECT_EQ(logo.doc["written_as"], "BMP");
        EXPECT_EQ(logo.doc["module"]["type"], "logo");
        // A name ending in .png (any case) is written as a PNG.
        const TwoRuns png = run_both({"GETLOGO", rom, "text.Png"}, {"GETLOGO", rom, "json.PNG"}, dir.path(), documents);
        ASSERT_EQ(png.text.exit_code, 0) << png.text.out;
        EXPECT_EQ(png.doc["written_as"], "PNG");
        // The picture describes the logo in the image, so the kind of file written must not change
        // it.
        EXPECT_EQ(png.doc["picture"], p);
        EXPECT_EQ(png.doc["output"]["size"], fs::file_size(dir / "json.PNG"));
        EXPECT_EQ(read_file(dir / "json.PNG"), read_file(dir / "text.Png"));
        // A PNG file starts with the byte 0x89 and then "PNG", so the letter P at index 1 shows
        // that the content, and not just the name, is a PNG.
        EXPECT_EQ(read_file(dir / "json.PNG").at(1), 'P');
        // The logo is the third module of the sample's chain. The index holds for own.rom as well,
        // since LOGO puts its module back at the offset it had.
        EXPECT_EQ(logo.doc["module"]["offset"], info.doc["modules"][2]["offset"]);
    }
    // The sample's logo module as INFO shows it.
    const TwoRuns logo = run_both({"GETLOGO", "sample.rom", "a.bmp"}, {"GETLOGO", "sample.rom", "b.bmp"}, dir.path(), documents);
    Json header = info.doc["modules"][2];
    // INFO puts these four beside the header fields, while GETLOGO keeps the header in an object
    // of its own. What is left after removing them has to be that object.
    for (const char* key : {"offset", "type", "check", "overlap"}) header.erase(key);
    EXPECT_EQ(logo.doc["module"]["header"], header);

    const TwoRuns vga = run_both({"GETVGA", "sample.rom", "text.bin"}, {"GETVGA", "sample.rom", "json.bin"}, dir.path(), documents);
    ASSERT_EQ(vga.text.exit_code, 0) << vga.text.out;
    EXPECT_EQ(read_file(dir / "json.bin"), read_file(dir / "text.bin"));
    EXPECT_EQ(vga.doc["output"]["size"], fs::file_size(dir / "json.bin"));
    // The file written holds the payload expanded, so its length is the header's `expanded` and
    // not the compressed size.
    EXPECT_EQ(vga.doc["output"]["size"], info.doc["modules"][3]["expanded"]);
    EXPECT_EQ(vga.doc["module"]["offset"], info.doc["modules"][3]["offset"]);
    EXPECT_EQ(vga.doc["module"]["type"], "vga");
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

TEST(JsonCli, TakingOutTellsWhatWasWritten) {
    std::vector<std::string> documents;
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    const TwoRuns user = run_both({"USER", "sample.rom"}, {"USER", "sample.rom"}, dir.path(), documents);
    // A reference into user.doc, which lives until the end of the test. It is the descriptor that
    // both GETUSER and DELUSER must repeat unchanged.
    const Json& nic = user.doc["usercode"]["modules"][0];

    const TwoRuns get = run_both({"GETUSER", "sample.rom", "text.bin", "-idNIC1"},
                                 {"GETUSER", "sample.rom", "json.bin", "-idNIC1"}, dir.path(), documents);
    ASSERT_EQ(get.text.exit_code, 0) << get.text.out;
    EXPECT_EQ(get.doc["descriptor"], nic);
    EXPECT_EQ(get.doc["output"]["size"], fs::file_size(dir / "json.bin"));
    EXPECT_EQ(read_file(dir / "json.bin"), read_file(dir / "text.bin"));

    // The dry run first: it leaves no image behind.
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        const Args args = dry ? Args{"--dry-run"} : Args{};
        const TwoRuns del = run_both(with({"DELUSER", "sample.rom", "text.rom", "-idNIC1"}, args),
                                     with({"DELUSER", "sample.rom", "json.rom", "-idNIC1"}, args), dir.path(), documents);
        ASSERT_EQ(del.text.exit_code, 0) << del.text.out;
        EXPECT_EQ(del.doc["dry_run"], dry);
        EXPECT_EQ(del.doc["descriptor"], nic);
        // This proves something for the dry run because it comes first: after the real run
        // json.rom would be there in any case.
        EXPECT_EQ(fs::exists(dir / "json.rom"), !dry);
        if (dry) {
            EXPECT_NE(del.text.out.find("\nWould write text.rom: usercode module \"NIC1\" at 0x28010 taken out, "
                                        "2048 bytes freed\n\nDry run: nothing written\n"),
                      std::string::npos)
                << del.text.out;
            continue;
        }
        // Nothing outside the ranges it names changed.
        const Bytes before = read_file(dir / "sample.rom"), after = read_file(dir / "json.rom");
        EXPECT_EQ(after, read_file(dir / "text.rom"));
        for (std::size_t i = 0; i < before.size(); ++i) {
            bool inside = false;
            // The ranges include "from" and exclude "to", so with 16 to 32 byte 31 may change and
            // byte 32 may not.
            for (const Json& range : del.doc["changed"]) inside = inside || (i >= range["from"] && i < range["to"]);
            if (!inside && before[i] != after[i]) {
                ADD_FAILURE() << "byte " << i << " changed outside the ranges the document names";
                // One failure is enough; without the break a shifted image would report nearly
                // each of its bytes.
                break;
            }
        }
    }

    const TwoRuns extract = run_both({"EXTRACT", "sample.rom", "text"}, {"EXTRACT", "sample.rom", "json"}, dir.path(),
                                     documents);
    ASSERT_EQ(extract.text.exit_code, 0) << extract.text.out;
    EXPECT_EQ(extract.doc["folder"]["file"], "json");
    std::vector<std::string> listed;
    for (const Json& file : extract.doc["files"]) {
        listed.push_back(file["file"]);
        EXPECT_EQ(file["size"], fs::file_size(dir / "json" / std::string(file["file"])));
    }
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(dir / "json")) made.push_back(e.path().filename().string());
    std::sort(made.begin(), made.end());
    // The order is tested before the sort below destroys it: the index must be the last file
    // named. The sort is needed because a directory_iterator gives names in no fixed order.
    EXPECT_EQ(listed.back(), "index.txt");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, made);
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

// A 640 x 480 picture of noise in the 16 colours: far more than a logo
// module's footprint once compressed.
Bytes noise_bmp() {
    BmpPlan bmp;
    bmp.width = 640;
    bmp.height = 480;
    bmp.palette = vga_palette();
    const Bytes noise = random_bytes(640 * 480, 7);
    // The mask keeps each index within the 16 entries of the palette: 0xA7 becomes 7. The picture
    // is no larger than the screen, so LOGO turns it down for its compressed size and not for its
    // dimensions.
    for (const std::uint8_t b : noise) bmp.pixels.push_back(b & 0x0F);
    return make_bmp(bmp);
}

// All cases share one folder, which works because a failing run may not leave anything in it: the
// entries are taken once after the set-up and compared after each case. A case that wrote a file
// would also disturb those after it.
TEST(JsonCli, FailuresOfEveryFunctionAreTheDocumentsError) {
    struct Case {
        const char* what;
        Args args;
        int code;
        const char* limit = nullptr;  // the failure says by how much something does not fit
    };
    const Case cases[] = {
        {"no function", {"sample.rom"}, 1},
        {"switch before the keyword", {"-q", "DARK", "sample.rom", "out.rom"}, 1},
        {"DARK without its output", {"DARK", "sample.rom"}, 1},
        {"DARK of a missing ROM", {"DARK", "missing.rom", "out.rom"}, 2},
        {"DARK of an image without a logo", {"DARK", "nologo.rom", "out.rom"}, 4},
        {"DARK of an image cut short", {"DARK", "cut.rom", "out.rom"}, 2},
        {"DARK into its input", {"DARK", "sample.rom", "sample.rom"}, 1},
        {"DARK into a folder", {"DARK", "sample.rom", "folder"}, 2},
        {"DARK into a work file's name", {"DARK", "sample.rom", "DROVWORK.TMP"}, 1},
        {"DARK with a third file", {"DARK", "sample.rom", "logo.bmp", "out.rom"}, 1},
        {"DARK of an image of another kind", {"DARK", "other.rom", "out.rom"}, 4},
        {"LOGO of a value refused", {"LOGO", "sample.rom", "logo.bmp", "out.rom", "-lx-4"}, 1},
        {"LOGO of a file that is no BMP", {"LOGO", "sample.rom", "vga.bin", "out.rom"}, 6},
        {"LOGO of an empty BMP", {"LOGO", "sample.rom", "empty.bin", "out.rom"}, 6},
        {"LOGO too large for the footprint", {"LOGO", "sample.rom", "noise.bmp", "out.rom"}, 6, "footprint"},
        {"LOGO of a JPEG", {"LOGO", "sample.rom", "logo.jpg", "out.rom"}, 6},
        {"LOGO of a picture larger than the screen", {"LOGO", "sample.rom", "wide.bmp", "out.rom"}, 6},
        {"LOGO with the ROM file and the picture swapped", {"LOGO", "logo.bmp", "sample.rom", "out.rom"}, 6},
        {"LOGO of a value after a space", {"LOGO", "sample.rom", "logo.bmp", "out.rom", "-lx", "10"}, 1},
        {"VGA of a file that is no VGA BIOS", {"VGA", "sample.rom", "logo.bmp", "out.rom"}, 6},
        {"VGA too large for the footprint", {"VGA", "sample.rom", "big.bin", "out.rom"}, 6, "footprint"},
        {"VGA of an image without a VGA BIOS", {"VGA", "nologo.rom", "vga.bin", "out.rom"}, 4},
        {"USER adding no option ROM", {"USER", "sample.rom", "logo.bmp", "out.rom"}, 6},
        {"USER adding past the space", {"USER", "sample.rom", "noise.bmp", "out.rom", "-etyp1"}, 6, "usercode_area"},
        {"USER adding Debian's iPXE ROM", {"USER", "sample.rom", "/usr/lib/ipxe/qemu/efi-pcnet.rom", "out.rom"}, 6},
        {"USER adding Debian's iPXE ROM as a binary", {"USER", "sample.rom", "/usr/lib/ipxe/qemu/pxe-virtio.rom",
                                                      "out.rom", "-etyp1"}, 6, "usercode_area"},
        {"USER adding of a type not supported", {"USER", "sample.rom", "nic.rom", "out.rom", "-etyp2"}, 1},
        {"USER adding an entry point outside", {"USER", "sample.rom", "nic.rom", "out.rom", "-ent800"}, 1},
        {"USER adding a POST code too high", {"USER", "sample.rom", "nic.rom", "out.rom", "-ltimA"}, 1},
        {"USER adding to an image without an area", {"USER", "nologo.rom", "nic.rom", "out.rom"}, 4},
        {"USER listing of an image without an area", {"USER", "nologo.rom"}, 4},
        {"INFO of a missing ROM", {"INFO", "missing.rom"}, 2},
        {"INFO of two files", {"INFO", "sample.rom", "logo.bmp"}, 1},
        {"GETLOGO of an image without a logo", {"GETLOGO", "nologo.rom", "out.bmp"}, 4},
        {"GETLOGO of a logo that is no picture", {"GETLOGO", "nopgx.rom", "out.bmp"}, 6},
        {"GETLOGO of a payload that does not decode", {"GETLOGO", "badlh5.rom", "out.bmp"}, 7},
        {"GETVGA of an image without a VGA BIOS", {"GETVGA", "nologo.rom", "out.bin"}, 4},
        {"GETVGA with --dry-run", {"GETVGA", "sample.rom", "out.bin", "--dry-run"}, 1},
        {"GETUSER without -id", {"GETUSER", "sample.rom", "out.bin"}, 1},
        {"GETUSER of an ID the area lacks", {"GETUSER", "sample.rom", "out.bin", "-idNONE"}, 4},
        {"DELUSER past the only module", {"DELUSER", "sample.rom", "out.rom", "-idNIC1", "-at2"}, 4},
        {"DELUSER of an image without an area", {"DELUSER", "nologo.rom", "out.rom", "-idNIC1"}, 4},
        {"EXTRACT into a folder that exists", {"EXTRACT", "sample.rom", "folder"}, 2},
        {"EXTRACT with --dry-run", {"EXTRACT", "sample.rom", "out", "--dry-run"}, 1},
    };
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
    write_file(dir / "vga.bin", make_option_rom(48, 0x3C));
    // The lambda is called on the spot to give the random bytes the signature 55 AA of an option
    // ROM. The file must pass as one, so that its size is the reason it is refused; random bytes
    // hardly compress.
    write_file(dir / "big.bin", [] {
        Bytes b = random_bytes(40 * 1024, 3);
        b[0] = 0x55;
        b[1] = 0xAA;
        return b;
    }());
    write_file(dir / "nic.rom", make_option_rom(4));
    write_file(dir / "empty.bin", Bytes{});
    write_file(dir / "noise.bmp", noise_bmp());
    RomPlan plan = stored_chain();
    // With both IDs changed there is neither a logo nor a VGA BIOS to find, though the chain
    // itself stays sound. The plan has no usercode area either, so the same image serves the USER
    // and DELUSER cases.
    plan.modules[1].id = 0x4100;
    plan.modules[2].id = 0x4200;
    write_file(dir / "nologo.rom", make_rom(plan));
    // The logo module can be found and its check holds, but its payload is 0x80 zero bytes and no
    // picture: exit code 6, where the payload that does not decode gives 7.
    write_file(dir / "nopgx.rom", make_rom(stored_chain()));
    plan = stored_chain();
    // Method 5 has the 40 bytes of 0x33 read as compressed data that should give 0x1234 bytes. The
    // plan is built afresh first, as the changed IDs above would hide the logo.
    plan.modules[1].method = 5;
    plan.modules[1].payload = Bytes(40, 0x33);
    plan.modules[1].expanded = 0x1234;
    write_file(dir / "badlh5.rom", make_rom(plan));
    Bytes cut = read_file(examples / "sample.rom");
    cut.resize(0x3E000 + 100);
    write_file(dir / "cut.rom", cut);
    fs::create_directory(dir / "folder");
    write_file(dir / "other.rom", Bytes(0x10000, 0xFF));
    write_file(dir / "logo.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0});
    BmpPlan wide;
    wide.width = 800;
    wide.height = 600;
    write_file(dir / "wide.bmp", make_bmp(wide));
    // Taken after the last file of the set-up; a file added below this line would make every case
    // fail.
    const Args entries = dir.entries();

    std::vector<std::string> documents;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.args.size() > 2 && c.args[2].starts_with("/") && !fs::exists(c.args[2])) continue;
        // Both runs can use the same arguments, output name included, because neither may create
        // the output.
        const TwoRuns r = run_both(c.args, c.args, dir.path(), documents);
        EXPECT_EQ(r.text.exit_code, c.code) << r.text.out;
        ASSERT_TRUE(r.doc.contains("error")) << r.json.out;
        const Json& error = r.doc["error"];
        EXPECT_EQ(error["exit_code"], c.code);
        // The text ends with the same lines, and starts with nothing else
        // but the banner of a rejected command line.
        const std::string lines = failure_text(error);
        EXPECT_TRUE(r.text.out.ends_with(lines)) << r.text.out << "\n" << r.json.out;
        if (c.code != 1 || error["message"] != "Syntax error / Use -h for info") {
            EXPECT_EQ(r.text.out, lines) << r.json.out;
        }
        // The function is null just for the two command lines that do not start with a keyword. A
        // command that is named but wrong, such as DARK without its output, still has to give its
        // name.
        EXPECT_EQ(r.doc["function"].is_null(), c.args[0] == "sample.rom" || c.args[0] == "-q") << r.json.out;
        if (c.limit) {
            const Json& fit = r.doc["fit"];
            EXPECT_EQ(fit["limit"], c.limit);
            // The room left must be negative, and both numbers must be those of the sentence in
            // the detail, so that the fields and the words cannot drift apart.
            EXPECT_LT(fit["spare"], 0);
            std::smatch m;
            const std::string detail = error["detail"];
            ASSERT_TRUE(std::regex_search(detail, m, std::regex(R"(needs (\d+) bytes, (\d+) available)"))) << detail;
            EXPECT_EQ(fit["needed"], dec(m[1]));
            EXPECT_EQ(fit["available"], dec(m[2]));
        } else {
            EXPECT_FALSE(r.doc.contains("fit")) << r.json.out;
        }
        EXPECT_EQ(dir.entries(), entries);
    }
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

TEST(JsonCli, TheDocumentIsAllThatIsPrinted) {
    TempDir dir;
    fs::copy_file(examples / "sample.rom", dir / "sample.rom");
    fs::copy_file(examples / "logo.bmp", dir / "logo.bmp");
    std::vector<std::string> documents;
    // `keys` is what the run gets as keyboard input, nothing unless given. The document is stored
    // for the schema check before it is parsed, and the exit code is returned for the caller to
    // judge.
    const auto run = [&](const Args& args, const std::string& keys = {}) {
        const ProcessResult r = run_zozo(args, dir.path(), keys);
        documents.push_back(r.out);
        EXPECT_EQ(r.err, "");
        return std::pair(r.exit_code, json_document(r));
    };

    // The help pages without a pause, and the version.
    const auto [help_code, help] = run({"-h", "--json"});
    EXPECT_EQ(help_code, 0);
    EXPECT_EQ(help["function"], nullptr);
    EXPECT_EQ(help["help"], run_zozo({"-h", "-b", "-n"}, dir.path()).out);
    // --version goes before a complete DARK command: the document is that of the version, with
    // exit code 0. The two numbers below are written out and have to follow the tool's version.
    const auto [version_code, version] = run({"DARK", "sample.rom", "out.rom", "--version", "--json"});
    EXPECT_EQ(version_code, 0);
    EXPECT_EQ(version["zozo"], "1.4");
    EXPECT_TRUE(version["version"].get<std::string>().starts_with("1.4."));

    // -s, -v and -b change nothing of the document; -ld shows no preview
    // and waits for no key.
    const auto [code, plain] = run({"LOGO", "sample.rom", "logo.bmp", "a.rom", "--json"});
    EXPECT_EQ(code, 0);
    // The run above into a.rom is the reference. Each further run writes b.rom, over the one
    // before, so the output's name is the one field that may differ and is replaced in a copy
    // before the comparison.
    for (const Args& more : {Args{"-v"}, Args{"-s"}, Args{"-ld"}, Args{"-v", "-ld", "-b"}}) {
        const auto [again_code, again] = run(with({"LOGO", "sample.rom", "logo.bmp", "b.rom", "--json"}, more));
        EXPECT_EQ(again_code, 0);
        Json expected = plain;
        expected["output"]["file"] = "b.rom";
        EXPECT_EQ(again, expected) << more[0];
    }
    // GETLOGO -ld likewise, and INFO -v.
    const auto [getlogo_code, getlogo] = run({"GETLOGO", "sample.rom", "l.bmp", "-ld", "--json"}, "key");
    EXPECT_EQ(getlogo_code, 0);
    EXPECT_EQ(getlogo["switches"], "-lx160 -ly180");
    const auto [info_code, info] = run({"INFO", "sample.rom", "-v", "--json"});
    EXPECT_EQ(info_code, 0);
    EXPECT_EQ(info, run({"INFO", "sample.rom", "--json"}).second);
    // After the loop b.rom is the image of the last run, with -v, -ld and -b together.
    EXPECT_EQ(read_file(dir / "a.rom"), read_file(dir / "b.rom"));
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}

#ifndef _WIN32
// File names are given as bytes: UTF-8 stays as it is, a byte that is not
// UTF-8 becomes U+FFFD and the name's bytes are given in hex beside it.
TEST(JsonCli, FileNamesAsUtf8WithTheirBytesWhereTheyAreNot) {
    TempDir dir;
    // The escapes end at the dot, which is no hex digit. The first name holds 0xE9 alone, not
    // valid in UTF-8; the second holds the same letter as the two bytes C3 A9. Both exist side by
    // side as different files.
    const std::string latin1 = "caf\xE9.rom";
    const std::string utf8 = "caf\xC3\xA9.rom";
    write_file(dir / latin1, read_file(examples / "sample.rom"));
    write_file(dir / utf8, read_file(examples / "sample.rom"));
    std::vector<std::string> documents;

    ProcessResult r = run_zozo({"INFO", latin1, "--json"}, dir.path());
    documents.push_back(r.out);
    Json doc = json_document(r);
    EXPECT_EQ(doc["rom"]["file"], "caf\xEF\xBF\xBD.rom");
    // The digits give the whole name and not just the odd byte: 63 61 66 for "caf", E9, then 2E 72
    // 6F 6D for ".rom".
    EXPECT_EQ(doc["rom"]["file_hex"], "636166E92E726F6D");

    r = run_zozo({"DARK", utf8, "d\xFF\xFE.rom", "--json"}, dir.path());
    documents.push_back(r.out);
    doc = json_document(r);
    EXPECT_EQ(doc["rom"]["file"], utf8);
    EXPECT_FALSE(doc["rom"].contains("file_hex"));
    // FF and FE can never occur in UTF-8, and each becomes a U+FFFD (EF BF BD) of its own, so the
    // number of replaced bytes can still be seen.
    EXPECT_EQ(doc["output"]["file"], "d\xEF\xBF\xBD\xEF\xBF\xBD.rom");
    EXPECT_EQ(doc["output"]["file_hex"], "64FFFE2E726F6D");

    // The file does not exist, so the name comes back in the error object. The same pair of fields
    // is used there, which is what failure_text relies on to print the name's bytes.
    r = run_zozo({"INFO", "no\xE9.rom", "--json"}, dir.path());
    documents.push_back(r.out);
    doc = json_document(r);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(doc["error"]["file"], "no\xEF\xBF\xBD.rom");
    EXPECT_EQ(doc["error"]["file_hex"], "6E6FE92E726F6D");
    ZOZO_EXPECT_SCHEMA_VALID(documents);
}
#endif

}  // namespace
}  // namespace zozo::test
