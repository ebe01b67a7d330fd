// The reader every image is read through: the bytes it gives, reading each
// block of the source once however often it is looked at, and the file error
// of a source that ends early.

#include "core/image_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace zozo {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kBlock = ImageReader::block_size;

// A source over bytes that counts the bytes it hands out and gives at most
// `piece` of them per read.
class CountingSource : public ByteSource {
public:
    CountingSource(const Bytes& bytes, std::size_t piece = 1u << 30) : bytes_(bytes), piece_(piece) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t read_at(std::uint64_t pos, std::uint8_t* dest, std::size_t count) override {
        if (pos >= bytes_.size()) return 0;
        const std::size_t n = std::min({count, piece_, bytes_.size() - static_cast<std::size_t>(pos)});
        std::memcpy(dest, bytes_.data() + pos, n);
        delivered += n;
        return n;
    }
    const std::string& name() const override { return name_; }
    std::uint64_t delivered = 0;

private:
    const Bytes& bytes_;
    std::size_t piece_;
    std::string name_ = "rom.bin";
};

// Four blocks and a part: erased flash (0xFF), varied bytes, a block of 'B',
// varied bytes, and a short last block.
Bytes mixed_image() {
    Bytes image(4 * kBlock + 1000, 0xFF);
    for (std::uint32_t i = kBlock; i < 2 * kBlock; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 300);
    std::fill(image.begin() + 2 * kBlock, image.begin() + 3 * kBlock, std::uint8_t{'B'});
    for (std::uint32_t i = 3 * kBlock; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
    image[4 * kBlock + 999] = 0xFF;
    return image;
}

TEST(ImageReader, GivesTheSourceBytesAndReadsEachBlockOnce) {
    const Bytes image = mixed_image();
    CountingSource source(image, 5000);  // short reads too
    ImageReader reader(source);
    ASSERT_EQ(reader.size(), image.size());

    // A pass over every block, as a scan makes it, then reads across block
    // boundaries and a comparison of the whole image, as the check of a
    // written image makes it.
    for (std::uint32_t i = 0; i < reader.block_count(); ++i) {
        std::uint32_t length = 0;
        const std::uint8_t* data = reader.block(i, length);
        ASSERT_EQ(length, std::min<std::uint64_t>(kBlock, image.size() - std::uint64_t{i} * kBlock));
        EXPECT_EQ(std::memcmp(data, image.data() + std::uint64_t{i} * kBlock, length), 0) << "block " << i;
        reader.done_with(i);
    }
    for (const std::uint64_t pos : {std::uint64_t{kBlock - 3}, std::uint64_t{2 * kBlock - 1}, std::uint64_t{0}}) {
        std::uint8_t bytes[8];
        reader.read(pos, bytes, sizeof bytes);
        EXPECT_EQ(std::memcmp(bytes, image.data() + pos, sizeof bytes), 0) << pos;
    }
    EXPECT_EQ(reader.first_difference(0, image.data(), image.size()), std::nullopt);
    Bytes through(image.size());
    reader.read_through(0, through.data(), through.size());
    EXPECT_EQ(through, image);
    EXPECT_EQ(source.delivered, image.size()) << "a block was read from the source more than once";

    // The first byte that differs, in a held block of varied bytes and in one
    // of a single repeated byte.
    for (const std::uint64_t at : {std::uint64_t{kBlock + 12345}, std::uint64_t{2 * kBlock + 7}, image.size() - 1}) {
        Bytes other = image;
        other[at] ^= 0x01;
        EXPECT_EQ(reader.first_difference(0, other.data(), other.size()), at);
        EXPECT_EQ(reader.first_difference(at, other.data() + at, 1), at);
    }
}

TEST(ImageReader, ASourceThatEndsEarlyIsItsFileError) {
    const Bytes image = mixed_image();
    const Bytes shorter(image.begin(), image.begin() + 3 * kBlock + 10);
    CountingSource source(shorter);
    ImageReader reader(source, static_cast<std::uint32_t>(image.size()));  // the size taken before it shrank
    std::uint32_t length = 0;
    EXPECT_NO_THROW(reader.block(2, length));
    try {
        reader.block(3, length);
        ADD_FAILURE() << "the missing bytes went unnoticed";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "rom.bin");
        EXPECT_EQ(e.problem(), FileError::Problem::other);
    }
    try {
        std::uint8_t byte;
        reader.read(image.size(), &byte, 1, {"the control block", image.size()});
        ADD_FAILURE() << "a read past the size went unnoticed";
    } catch (const FileError& e) {
        EXPECT_EQ(e.problem(), FileError::Problem::past_end);
        EXPECT_STREQ(e.past_end().label, "the control block");
        EXPECT_EQ(e.past_end().at, image.size());
    }
}

}  // namespace
}  // namespace zozo
