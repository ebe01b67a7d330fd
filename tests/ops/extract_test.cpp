// EXTRACT on memory: the files of the sample against what GETVGA, GETLOGO
// and GETUSER write one by one, index.txt, the modules whose payload gives
// no data, the names of usercode modules, and the failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "lh5/decoder.hpp"
#include "ops/failures.hpp"
#include "ops/operations.hpp"
#include "ops/staging.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The files an EXTRACT of `rom` writes, by name, and their order.
struct Extracted {
    std::map<std::string, Bytes> files;
    std::vector<std::string> order;
    ops::Extraction result;
    std::string index() const {
        const Bytes& text = files.at("index.txt");
        return {text.begin(), text.end()};
    }
};

Extracted extract(const Bytes& rom) {
    MemorySource source(rom, "rom.bin");
    ops::MemoryFolder folder("out");
    ops::Request request{source, nullptr, nullptr, nullptr, nullptr, {}, &folder};
    ops::Progress quiet;
    Extracted e;
    e.result = ops::extract(request, quiet);
    for (auto& file : folder.files()) {
        e.order.push_back(file.name);
        e.files[file.name] = file.output.bytes();
    }
    return e;
}

// What a reading function writes of `rom`, run on memory.
Bytes written_by(ops::Result (*run)(const ops::Request&, ops::Progress&), const Bytes& rom,
                 const char* id = nullptr) {
    MemorySource source(rom, "rom.bin");
    ops::MemoryOutput output("out.bin");
    ops::Options options;
    if (id) options.user.id = {{static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]),
                                static_cast<std::uint8_t>(id[2]), static_cast<std::uint8_t>(id[3])}};
    ops::Progress quiet;
    run({source, nullptr, &output, nullptr, nullptr, options}, quiet);
    return output.bytes();
}

template <auto Operation>
ops::Result as_result(const ops::Request& request, ops::Progress& progress) {
    return Operation(request, progress);
}

TEST(Extract, TheSamplesFilesAreWhatTheReadingFunctionsWriteOneByOne) {
    const Bytes sample = read_file(fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    const Extracted e = extract(sample);
    EXPECT_EQ(e.order, (std::vector<std::string>{"00000400-4101.bin", "00002000-4300.bin", "00004000-4C00-logo.pgx",
                                                 "00004000-4C00-logo.bmp", "00010000-5200-vga.bin",
                                                 "00018020-4D00.bin", "user-NIC1-00.bin", "index.txt"}));
    ASSERT_EQ(e.result.files.size(), e.order.size());
    for (std::size_t i = 0; i < e.order.size(); ++i) {
        EXPECT_EQ(e.result.files[i].name, e.order[i]);
        EXPECT_EQ(e.result.files[i].size, e.files.at(e.order[i]).size());
    }
    EXPECT_EQ(e.files.at("00010000-5200-vga.bin"), written_by(as_result<ops::get_vga>, sample));
    EXPECT_EQ(e.files.at("00004000-4C00-logo.bmp"), written_by(as_result<ops::get_logo>, sample));
    EXPECT_EQ(e.files.at("user-NIC1-00.bin"), written_by(as_result<ops::get_user>, sample, "NIC1"));
    // The stored module as stored, the others decoded from their payloads.
    const auto at = [&](std::size_t pos, std::size_t n) {
        return Bytes(sample.begin() + static_cast<std::ptrdiff_t>(pos), sample.begin() + static_cast<std::ptrdiff_t>(pos + n));
    };
    EXPECT_EQ(e.files.at("00002000-4300.bin"), at(0x2000 + 27, 0x800));
    EXPECT_EQ(e.files.at("00000400-4101.bin"), lh5::decode_payload(at(0x400 + 27, 0x42)));
    EXPECT_EQ(e.files.at("00004000-4C00-logo.pgx"), lh5::decode_payload(at(0x4000 + 27, 0x5FE)));
    EXPECT_EQ(e.files.at("00018020-4D00.bin"), lh5::decode_payload(at(0x18020 + 27, 0xD184)));

    EXPECT_EQ(e.index(),
              "ROM file: 262144 bytes (0x40000)\n"
              "Control block at 0x3E000, first module pointer FFFC0400 (offset 0x400)\n"
              "\n"
              "File                           Offset     Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr "
              "Type     Check\n"
              "00000400-4101.bin            00000400 FFFC2000 1 1.4 4101 01 5 000E0000 00000F00 00000042 00001BE0          ok\n"
              "00002000-4300.bin            00002000 FFFC4000 1 1.4 4300 07 0 000D0000 00000800 00000800 00001000          ok\n"
              "00004000-4C00-logo.pgx       00004000 FFFD0000 1 1.4 4C00 01 5 00000000 00004B12 000005FE 0000A000 logo     ok\n"
              "00004000-4C00-logo.bmp       00004000 FFFD0000 1 1.4 4C00 01 5 00000000 00004B12 000005FE 0000A000 logo     ok\n"
              "00010000-5200-vga.bin        00010000 FFFD8020 1 1.4 5200 01 5 000C0000 00006000 00001FF2 00008000 VGA BIOS ok\n"
              "00018020-4D00.bin            00018020 00000000 1 1.4 4D00 01 5 000F0000 00014000 0000D184 0000FFC0          ok\n"
              "\n"
              "Usercode area at 0x28000:\n"
              "\n"
              "File                           Offset  id  rev   size   ltim loadaddr etim etyp   entry   Check\n"
              "user-NIC1-00.bin             00028010 NIC1 00  00000800  05  000C8000  06   00  00000003 ok\n");
}

// A chain of modules whose payloads give no data, or only some, and an area
// of modules whose IDs need escaping in a file name.
TEST(Extract, ModulesWithoutTheirDataAreWrittenAsStoredAndListedWithTheirCheck) {
    const Bytes picture_bytes = random_bytes(0x300, 3);  // a logo that is no PGX picture
    Bytes garbage = random_bytes(0x80, 4);
    garbage[0] = 0x00, garbage[1] = 0x10, garbage[2] = garbage[3] = 0;  // declares 4096 bytes
    RomPlan plan;
    plan.size = 0x20000;
    plan.control_block = 0x1F000;
    const Bytes stored = random_bytes(0x100, 5);
    plan.modules = {
        ModulePlan{.offset = 0x1000, .id = 0x4300, .method = 0, .expanded = 0x100, .footprint = 0x200, .payload = stored},
        ModulePlan{.offset = 0x2000, .id = 0x4C00, .method = 5, .expanded = 0x300, .footprint = 0x1000,
                   .payload = lh5_payload(picture_bytes)},
        ModulePlan{.offset = 0x4000, .id = 0x4101, .method = 5, .expanded = 0x1000, .footprint = 0x1000, .payload = garbage},
        ModulePlan{.offset = 0x6000, .id = 0x4102, .method = 3, .expanded = 0x40, .footprint = 0x100,
                   .payload = Bytes(0x40, 0x33)},
        // The last one runs past the end of the file.
        ModulePlan{.offset = 0x1FF00, .id = 0x4D00, .method = 0, .expanded = 0x400, .footprint = 0x400,
                   .payload = {}},
    };
    Bytes rom = make_rom(plan);
    rom.resize(0x20000);
    std::fill(rom.begin() + 0x1FF00 + 27, rom.end(), 0x5A);
    put_usercode_area(rom, 0x10000, 0x1000,
                      {{{'A', '.', 'B', ' '}, Bytes(0x10, 1)},
                       {{'D', 'U', 'P', '1'}, Bytes(0x20, 2)},
                       {{'x', '/', 0x01, 'y'}, Bytes(0x30, 3)},
                       {{'D', 'U', 'P', '1'}, Bytes(0x40, 4)}});
    // One more module whose data lie past the end of the ROM.
    RawDescriptor far;
    far.id = {'F', 'A', 'R', ' '};
    far.offset = 0x10000 - 0x40;
    far.size = 0x80;
    put_descriptor(rom, 0x10000 + 0x1000 - 32 * 5, far);
    put_descriptor(rom, 0x10000 + 0x1000 - 32 * 6, RawDescriptor{});

    const Extracted e = extract(rom);
    EXPECT_EQ(e.order, (std::vector<std::string>{"00001000-4300.bin", "00002000-4C00-logo.pgx", "00004000-4101-raw.bin",
                                                 "00006000-4102-raw.bin", "0001FF00-4D00-raw.bin", "user-A%2EB%20-00.bin",
                                                 "user-DUP1-00.bin", "user-x%2F%01y-00.bin", "user-DUP1-01.bin",
                                                 "user-FAR%20-00-raw.bin", "index.txt"}));
    EXPECT_EQ(e.files.at("00001000-4300.bin"), stored);
    EXPECT_EQ(e.files.at("00002000-4C00-logo.pgx"), picture_bytes);  // and no BMP of it
    EXPECT_EQ(e.files.at("00004000-4101-raw.bin"), garbage);
    EXPECT_EQ(e.files.at("00006000-4102-raw.bin"), Bytes(0x40, 0x33));
    EXPECT_EQ(e.files.at("0001FF00-4D00-raw.bin"), Bytes(0x100 - 27, 0x5A));  // what lies in the file
    EXPECT_EQ(e.files.at("user-DUP1-00.bin"), Bytes(0x20, 2));
    EXPECT_EQ(e.files.at("user-DUP1-01.bin"), Bytes(0x40, 4));
    EXPECT_EQ(e.files.at("user-x%2F%01y-00.bin"), Bytes(0x30, 3));
    EXPECT_EQ(e.files.at("user-FAR%20-00-raw.bin"), Bytes(rom.end() - 0x40, rom.end()));

    const std::string index = e.index();
    for (const char* line : {
             "00004000-4101-raw.bin        00004000 FFFE6000 1 1.0 4101 07 5 00050000 00001000 00000080 00001000          LH5 data invalid\n",
             "00006000-4102-raw.bin        00006000 FFFFFF00 1 1.0 4102 07 3 00050000 00000040 00000040 00000100          method 3 unknown\n",
             "0001FF00-4D00-raw.bin        0001FF00 00000000 1 1.0 4D00 07 0 00050000 00000400 00000000 00000400          payload cut short\n",
             "user-x%2F%01y-00.bin         00010040 x/\x01y 00  00000030  05  00007C00  00   01  00000000 ok\n",
             "user-FAR%20-00-raw.bin       0001FFC0 FAR  00  00000080  00  00000000  00   00  00000000 data past the end of the ROM\n",
         }) {
        EXPECT_NE(index.find(line), std::string::npos) << line << "in\n" << index;
    }
}

// An output whose read-back differs from what was written at one byte.
class FlippingOutput : public ops::Output {
public:
    ByteSink& sink() override { return sink_; }
    ByteSource& written() override {
        read_back_ = sink_.bytes;
        if (!read_back_.empty()) read_back_.back() ^= 1;
        source_ = MemorySource(read_back_, "out/file");
        return source_;
    }

private:
    VectorSink sink_;
    Bytes read_back_;
    MemorySource source_{{}, {}};
};

class FlippingFolder : public ops::Folder {
public:
    ops::Output& add_file(const std::string& name) override {
        names.push_back(name);
        return outputs_.emplace_back();
    }
    std::vector<std::string> names;

private:
    std::list<FlippingOutput> outputs_;
};

TEST(Extract, FailuresEndTheRunBeforeTheFolderIsComplete) {
    // No control block: nothing is made.
    const Bytes blank(0x10000, 0xFF);
    MemorySource source(blank, "rom.bin");
    ops::MemoryFolder folder("out");
    ops::Progress quiet;
    try {
        ops::extract({source, nullptr, nullptr, nullptr, nullptr, {}, &folder}, quiet);
        ADD_FAILURE() << "EXTRACT of an image without a control block succeeded";
    } catch (...) {
        const ops::Report r = ops::report(std::current_exception());
        EXPECT_EQ(r.message, "BIOS ROM contains no module chain");
        EXPECT_EQ(r.code, ops::ExitCode::RomContent);
    }
    EXPECT_TRUE(folder.files().empty());

    // A file that does not read back as written ends the run at that file.
    const Bytes sample = read_file(fs::path(ZOZO_SOURCE_DIR) / "examples" / "sample.rom");
    MemorySource sample_source(sample, "sample.rom");
    FlippingFolder flipping;
    try {
        ops::extract({sample_source, nullptr, nullptr, nullptr, nullptr, {}, &flipping}, quiet);
        ADD_FAILURE() << "EXTRACT into a folder that changes what it is given succeeded";
    } catch (...) {
        const ops::Report r = ops::report(std::current_exception());
        EXPECT_EQ(r.message, "Verification of the new image failed");
        EXPECT_EQ(r.detail, "the written file differs at 0xEFF");
        EXPECT_EQ(r.code, ops::ExitCode::Verification);
    }
    EXPECT_EQ(flipping.names, std::vector<std::string>{"00000400-4101.bin"});
}

}  // namespace
}  // namespace zozo::test
