#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "core/bytes.hpp"
#include "lh5/compress.hpp"
#include "lh5/decoder.hpp"
#include "platform/files.hpp"
#include "rom/module_payload.hpp"
#include "rom/module_replace.hpp"
#include "rom_fixture.hpp"

namespace zozo::test {
namespace {

// The blank logo: a 640 x 480 PGX without palette, colour byte 0x0F, all planes zero.
std::vector<std::uint8_t> blank_pgx() {
    std::vector<std::uint8_t> pgx(153618, 0);
    const std::uint8_t head[] = {0x50, 0x47, 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F};
    std::copy(std::begin(head), std::end(head), pgx.begin());
    put_u16le(&pgx[10], 640);
    put_u16le(&pgx[12], 480);
    return pgx;
}

TEST(DarkPayload, ExpandsToTheBlankLogoAndIsWhatTheCompressorMakesOfIt) {
    const std::vector<std::uint8_t> payload(rom::dark_payload.begin(), rom::dark_payload.end());
    ASSERT_EQ(payload.size(), 111u);
    EXPECT_EQ(get_u32le(payload.data()), rom::dark_expanded_size);
    EXPECT_EQ(lh5::decode_payload(payload), blank_pgx());

    const std::vector<std::uint8_t> pgx = blank_pgx();
    lh5::MemorySource source(pgx);
    lh5::VectorSink sink;
    lh5::compress_payload(source, sink);
    EXPECT_EQ(sink.bytes, payload);
}

TEST(DarkPayload, PreparedInTheTmpFileAndReopenedForReading) {
    TempDir dir;
    const std::string tmp_path = (dir / "DROVWORK.TMP").string();
    platform::Stream tmp;
    ASSERT_TRUE(platform::create_work_file(tmp, tmp_path, "DROVWORK.TMP"));
    rom::ModuleHeader header;
    header.method = 0;
    const rom::NewPayload p = rom::prepare_dark_payload(tmp, header);
    EXPECT_EQ(p.payload_size, 111u);
    EXPECT_EQ(p.expanded_size, 153618u);
    EXPECT_EQ(header.method, 5);
    ASSERT_TRUE(tmp.is_open());
    std::vector<std::uint8_t> back(112);
    EXPECT_EQ(tmp.read(back.data(), back.size()), 111u);
    back.resize(111);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), rom::dark_payload.begin()));
}

TEST(StreamSource, ASourceThatShrinksIsItsFileError) {
    TempDir dir;
    write_file(dir / "vga.bin", std::vector<std::uint8_t>(100000, 0x90));
    platform::Stream stream;
    ASSERT_TRUE(stream.open_read((dir / "vga.bin").string(), "vga.bin"));
    rom::StreamSource source(stream);
    EXPECT_EQ(source.length(), 100000u);
    source.rewind();
    std::vector<std::uint8_t> buf(70000);
    EXPECT_EQ(source.read(buf.data(), buf.size()), 70000u);
    ASSERT_EQ(::truncate((dir / "vga.bin").c_str(), 80000), 0);
    try {
        while (source.read(buf.data(), buf.size()) > 0) {
        }
        ADD_FAILURE() << "the missing bytes went unnoticed";
    } catch (const Failure& f) {
        EXPECT_TRUE(f.has_file());
        EXPECT_EQ(f.file_name(), "vga.bin");
        EXPECT_EQ(f.code(), ExitCode::FileIo);
    }
    // At the end of the length taken, a read gives 0 without failing.
    write_file(dir / "small.bin", std::vector<std::uint8_t>(10, 1));
    platform::Stream small;
    ASSERT_TRUE(small.open_read((dir / "small.bin").string(), "small.bin"));
    rom::StreamSource whole(small);
    EXPECT_EQ(whole.length(), 10u);
    whole.rewind();
    EXPECT_EQ(whole.read(buf.data(), buf.size()), 10u);
    EXPECT_EQ(whole.read(buf.data(), buf.size()), 0u);
}

}  // namespace
}  // namespace zozo::test
