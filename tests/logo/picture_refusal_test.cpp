// What LOGO tells of a picture it cannot use: "Invalid BMP file" (exit code
// 6) and a detail line that names the file as given and says what it is or
// what is wrong, for every kind of refusal; a file cut short, wherever it
// ends, is told by the part it ends in.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_io.hpp"
#include "core/bytes.hpp"
#include "logo/picture_files.hpp"
#include "ops/operations.hpp"
#include "support/bmp_writer.hpp"
#include "support/failure.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The failure LOGO's conversion of `bytes`, named `name`, ends with.
Failure refusal(const Bytes& bytes, const std::string& name, const ops::LogoOptions& options = {}) {
    MemorySource file(bytes, name);
    try {
        ops::convert_logo(file, options);
    } catch (const zozo::Error&) {
        return current_failure();
    }
    return Failure("taken", ExitCode::Ok);
}

BmpPlan plan(std::int32_t width, std::int32_t height) {
    BmpPlan p;
    p.width = width;
    p.height = height;
    p.palette = vga_palette();
    return p;
}

// An 8-bit RGB PNG of one grey.
PngPlan rgb_png(unsigned width, unsigned height) {
    PngPlan p;
    p.width = width;
    p.height = height;
    p.raw.assign(std::size_t{width} * height * 3, 0x40);
    return p;
}

Bytes bmp_with(void (*change)(BmpPlan&)) {
    BmpPlan p = plan(16, 2);
    change(p);
    return make_bmp(p);
}

TEST(PictureRefusal, EveryKindNamesTheFileOrWhatIsWrong) {
    Bytes too_large = make_bmp(plan(16, 3));
    put_u32le(&too_large[18], 20000);
    RawBmp masks;
    masks.bits = 16;
    masks.compression = 3;
    masks.masks = {0xF800, 0x0FE0, 0x001F};
    masks.pixel_data = Bytes(16, 0);
    const Bytes overlapping = raw_bmp(masks);
    Bytes damaged = png_file(rgb_png(8, 2));
    damaged[29] ^= 1;  // the IHDR chunk's checksum
    BmpPlan seventeen = plan(32, 1);
    seventeen.bits_per_pixel = 8;
    seventeen.palette.resize(256);
    for (unsigned x = 0; x < 32; ++x) seventeen.pixels.push_back(static_cast<std::uint8_t>(x % 17));
    ops::LogoOptions custom;
    custom.custom_palette = true;
    struct Case {
        const char* what;
        Bytes bytes;
        std::string name;
        std::string detail;
        ops::LogoOptions options = {};
    };
    const Case cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "logo.jpg",
         "logo.jpg is a JPEG picture: LOGO reads PNG and BMP files (convert logo.jpg logo.png)"},
        {"TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0}, "scans/rose.tiff",
         "scans/rose.tiff is a TIFF picture: LOGO reads PNG and BMP files (convert scans/rose.tiff scans/rose.png)"},
        {"WebP without an extension, in a folder with a dot", {'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'E', 'B', 'P'},
         "pics.v2/logo", "pics.v2/logo is a WebP picture: LOGO reads PNG and BMP files (convert pics.v2/logo pics.v2/logo.png)"},
        {"GIF", {'G', 'I', 'F', '8', '7', 'a'}, "a.gif",
         "a.gif is a GIF picture: LOGO reads PNG and BMP files (convert a.gif a.png)"},
        {"text", {'n', 'o', 't', 'e', 's'}, "notes.txt", "notes.txt is not a PNG or BMP picture"},
        {"64-byte header", bmp_with([](BmpPlan& p) { p.header_size = 64; }), "in.bmp",
         "Information header of 64 bytes: BMP headers of 12, 40, 52, 56, 108 and 124 bytes are read"},
        {"two planes", bmp_with([](BmpPlan& p) { p.planes = 2; }), "in.bmp", "2 colour planes: there must be 1"},
        {"3 bits", bmp_with([](BmpPlan& p) { p.bits_per_pixel = 3; }), "in.bmp",
         "3 bits per pixel: BMP pictures of 1, 2, 4, 8, 16, 24 and 32 bits are read"},
        {"method 4 at 24 bits", bmp_with([](BmpPlan& p) { p.bits_per_pixel = 24, p.compression = 4; }), "in.bmp",
         "Compression method 4 at 24 bits per pixel: BMPs are read uncompressed, RLE8 at 8 bits, RLE4 at 4 bits, bit "
         "fields at 16 and 32 bits"},
        {"RLE8 at 4 bits", bmp_with([](BmpPlan& p) { p.compression = 1; }), "in.bmp",
         "Compression method 1 at 4 bits per pixel: BMPs are read uncompressed, RLE8 at 8 bits, RLE4 at 4 bits, bit "
         "fields at 16 and 32 bits"},
        {"overlapping masks", overlapping, "in.bmp", "The bit masks overlap, have gaps or reach past the pixel"},
        {"pixels inside the headers", bmp_with([](BmpPlan& p) { p.pixel_offset = 50; }), "in.bmp",
         "Pixel data offset 50 lies inside the headers"},
        {"width 0", bmp_with([](BmpPlan& p) { p.width = 0; }), "in.bmp", "The picture is 0 x 2: it has no pixels"},
        {"20000 x 3", too_large, "in.bmp",
         "The picture is 20000 x 3: LOGO reads at most 16,384 pixels either way and 64,000,000 in all"},
        {"PNG checksum", damaged, "in.png",
         "The PNG in.png is damaged: a chunk's checksum or that of its compressed data is wrong"},
        {"17 entries with -lp", make_bmp(seventeen), "in.bmp",
         "The picture uses 17 palette entries: a custom palette holds at most 16", custom},
        {"800 x 600", make_bmp(plan(800, 600)), "in.bmp",
         "The picture is 800 x 600: at most 640 x 480 fits the screen (-fit scales it down)"},
        {"width 123", make_bmp(plan(123, 2)), "in.bmp", "The width, 123, is not a multiple of 8 (-fit pads it to 128)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Failure f = refusal(c.bytes, c.name, c.options);
        EXPECT_EQ(f.message(), "Invalid BMP file");
        EXPECT_EQ(f.code(), ExitCode::InvalidInput);
        EXPECT_EQ(f.detail(), c.detail);
        EXPECT_FALSE(f.has_file());
    }
    // -fit takes the two that are too large for the screen.
    ops::LogoOptions fit;
    fit.fit = true;
    EXPECT_EQ(refusal(make_bmp(plan(800, 600)), "in.bmp", fit).message(), "taken");
    EXPECT_EQ(refusal(make_bmp(plan(123, 2)), "in.bmp", fit).message(), "taken");
}

TEST(PictureRefusal, AFileCutShortIsToldByThePartItEndsIn) {
    struct Form {
        std::uint16_t bits;
        std::uint32_t header_size;
        std::size_t palette_entries;
        std::size_t pixel_bytes;  // 64 x 3 pixels, rows padded to 4 bytes
    };
    for (const Form& form : {Form{4, 40, 16, 96}, Form{4, 124, 16, 96}, Form{8, 40, 256, 192}, Form{1, 40, 2, 24}}) {
        BmpPlan p = plan(64, 3);
        p.bits_per_pixel = form.bits;
        p.header_size = form.header_size;
        p.palette.resize(form.palette_entries);
        const Bytes whole = make_bmp(p);
        const std::size_t palette = 14 + form.header_size;
        const std::size_t pixels = palette + 4 * form.palette_entries;
        ASSERT_EQ(whole.size(), pixels + form.pixel_bytes);
        const std::pair<std::size_t, const char*> cuts[] = {
            {10, "header"},          {17, "header"},         {53, "header"},
            {palette - 1, "header"}, {palette, "palette"},   {pixels - 1, "palette"},
            {pixels, "pixel data"},  {pixels + 20, "pixel data"}, {whole.size() - 1, "pixel data"},
        };
        for (const auto& [length, part] : cuts) {
            SCOPED_TRACE(::testing::Message() << form.bits << " bits, header " << form.header_size << " cut at "
                                              << length);
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            const Failure f = refusal(cut, "logo.bmp");
            EXPECT_EQ(f.message(), "Invalid BMP file");
            EXPECT_EQ(f.detail(), std::string("logo.bmp is cut short in its ") + part);
        }
    }
    const Bytes png = png_file(rgb_png(64, 3));
    for (std::size_t length : {std::size_t{40}, png.size() - 13, png.size() - 1}) {
        SCOPED_TRACE(length);
        const Failure f = refusal(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(length)), "in.png");
        EXPECT_EQ(f.detail(), "The PNG in.png is cut short in its pixel data");
    }
    EXPECT_EQ(refusal(Bytes(png.begin(), png.begin() + 20), "in.png").detail(), "The PNG in.png is cut short in its header");
}

}  // namespace
}  // namespace zozo::test
