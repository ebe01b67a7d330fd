// The picture readers on files made byte by byte: every BMP form, every PNG
// colour type and depth, the formats recognised by their first bytes, size
// limits read from the header, and files that are cut short or lie.
#include "logo/picture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "picture_files.hpp"

namespace zozo::logo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = PictureError::Kind;
using Part = PictureError::Part;
using test::RawBmp;

// The error reading `bytes` throws; fails the test when there is none.
PictureError refusal(const Bytes& bytes, const PictureLimits& limits = {}) {
    // Callers get the error back as a value, so one call can be checked for kind, part, format and
    // value. Exceptions of another type are not caught here and fail the test as unexpected.
    try {
        read_picture(bytes.data(), bytes.size(), limits);
    } catch (const PictureError& e) {
        return e;
    }
    ADD_FAILURE() << "the picture was read";
    // ADD_FAILURE records the failure but does not leave the function, and the fatal gtest macros
    // cannot be used in a function that returns a value. This placeholder lets the caller go on;
    // even a caller that expects UnknownFormat has failed by now.
    return PictureError(Kind::UnknownFormat, PictureFormat::Unknown);
}

// Uses the reader's default limits. A PictureError passes through, so a picture refused by mistake
// ends the test with an exception.
Picture read(const Bytes& bytes) { return read_picture(bytes.data(), bytes.size()); }

// The first `n` bytes.
Bytes prefix(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }

// Compares every pixel of a true colour picture with `want`.
void expect_pixels(const Picture& p, std::uint32_t w, std::uint32_t h, const std::function<Rgb(unsigned, unsigned)>& want) {
    // The ASSERT lines leave only this function, not the test that called it. The size has to
    // match before the loop starts, because y * w + x is used as an index into the picture.
    ASSERT_FALSE(p.indexed);
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    unsigned wrong = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const Rgb got = p.colour(y * w + x);
            const Rgb exp = want(x, y);
            // The counter goes up only when the colours differ, since && stops before wrong++
            // otherwise. The first three mismatches are printed; at the fourth, wrong is 3,
            // nothing is printed and it still becomes 4, so the final check sees the full count.
            if (got != exp && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int{got.r} << " " << int{got.g} << " " << int{got.b}
                              << " instead of " << int{exp.r} << " " << int{exp.g} << " " << int{exp.b};
        }
    EXPECT_EQ(wrong, 0u);
}

TEST(PictureSniff, FirstBytesNameTheFormat) {
    // Strings that hold a zero byte are built with their length, because the constructor from a
    // plain literal stops at the first zero: "MM\0*" would shrink to "MM". The RIFF pair shows
    // that the name at byte 8 decides, not the first four bytes alone.
    const std::pair<std::string, PictureFormat> cases[] = {
        {"BM", PictureFormat::Bmp},
        {std::string("\x89PNG\r\n\x1A\n", 8), PictureFormat::Png},
        {"\xFF\xD8\xFF\xE0", PictureFormat::Jpeg},
        {"GIF87a", PictureFormat::Gif},
        {"GIF89a", PictureFormat::Gif},
        {std::string("II*\0", 4), PictureFormat::Tiff},
        {std::string("MM\0*", 4), PictureFormat::Tiff},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureFormat::Webp},
        {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), PictureFormat::Unknown},
        {"\x89PNG\r\n", PictureFormat::Unknown},  // cut inside the signature
        {"GIF88a", PictureFormat::Unknown},
        {"B", PictureFormat::Unknown},
        {"", PictureFormat::Unknown},
        {"P6\n1 1\n255\n", PictureFormat::Unknown},
    };
    for (const auto& [bytes, format] : cases) {
        SCOPED_TRACE(bytes);
        const Bytes b(bytes.begin(), bytes.end());
        EXPECT_EQ(sniff_picture(b.data(), b.size()), format);
        // BMP and PNG go on to a real reader, where a bare signature fails for other reasons than
        // its format. The remaining formats must be refused by name, and unrecognised bytes, the
        // empty input included, as UnknownFormat.
        if (format == PictureFormat::Bmp || format == PictureFormat::Png) continue;
        const PictureError e = refusal(b);
        EXPECT_EQ(e.kind(), format == PictureFormat::Unknown ? Kind::UnknownFormat : Kind::OtherFormat);
        EXPECT_EQ(e.format(), format);
    }
}

// The colour of pixel (x, y) of the test picture, 9 x 3 (odd, so that rows
// of every depth need padding).
Rgb test_colour(unsigned x, unsigned y) {
    // Within 9 x 3 neither red nor green wraps: pixel (8, 2) is 232, 220 and (848 + 7) % 256 = 87.
    // The components follow different rules, so swapped channels, flipped rows or a wrong row
    // stride show up as wrong pixels.
    return {static_cast<std::uint8_t>(x * 29), static_cast<std::uint8_t>(40 + y * 90),
            static_cast<std::uint8_t>((x * y * 53 + 7) % 256)};
}

// A component scaled from `bits` to 8, rounded.
std::uint8_t scale(unsigned v, unsigned bits) { return static_cast<std::uint8_t>((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1)); }

TEST(BmpReader, TrueColourFormsGiveTheirPixels) {
    const auto c = test_colour;
    // Blue sits in the low byte because bmp_rows writes the low byte first, which gives the stored
    // order blue, green, red.
    const auto bgr = [&](unsigned x, unsigned y) {
        const Rgb p = c(x, y);
        return std::uint32_t{p.b} | std::uint32_t{p.g} << 8 | std::uint32_t{p.r} << 16;
    };
    // 5 bits per component for the 16-bit forms, and what they show.
    const auto c555 = [&](unsigned x, unsigned y) {
        const Rgb p = c(x, y);
        return std::uint32_t(p.r >> 3) << 10 | std::uint32_t(p.g >> 3) << 5 | std::uint32_t(p.b >> 3);
    };
    // The expected colour goes through the same loss of bits as the stored one. Green 130 (row 1)
    // is stored as 130 >> 3 = 16 and must come back as (16 * 255 + 15) / 31 = 132, not 130.
    const auto s555 = [&](unsigned x, unsigned y) {
        const Rgb p = c(x, y);
        return Rgb{scale(p.r >> 3, 5), scale(p.g >> 3, 5), scale(p.b >> 3, 5)};
    };
    // Green keeps six bits here, so it starts at bit 5 and pushes red up to bit 11. Green 130
    // becomes 32 and scales back to 130, where the 5-5-5 form gives 132.
    const auto c565 = [&](unsigned x, unsigned y) {
        const Rgb p = c(x, y);
        return std::uint32_t(p.r >> 3) << 11 | std::uint32_t(p.g >> 2) << 5 | std::uint32_t(p.b >> 3);
    };
    const auto s565 = [&](unsigned x, unsigned y) {
        const Rgb p = c(x, y);
        return Rgb{scale(p.r >> 3, 5), scale(p.g >> 2, 6), scale(p.b >> 3, 5)};
    };
    // One way of storing the test picture: `encode` gives the raw pixel value that goes into the
    // file, `want` the colour the reader must make of it, and `kind` the pixel kind it must
    // report.
    struct Case {
        const char* what;
        std::uint32_t header_size;
        std::uint16_t bits;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::function<std::uint32_t(unsigned, unsigned)> encode;
        std::function<Rgb(unsigned, unsigned)> want;
        PixelKind kind;
        bool top_down = false;
    };
    // The kind follows the masks, not the pixels: a fourth mask of 0 in the 56-byte header still
    // counts as Rgb, while a real alpha mask gives Rgba even when the stored alphas are all 0.
    const Case cases[] = {
        {"24 bits", 40, 24, 0, {}, bgr, c, PixelKind::Rgb},
        {"24 bits top-down", 40, 24, 0, {}, bgr, c, PixelKind::Rgb, true},
        {"24 bits, OS/2 header", 12, 24, 0, {}, bgr, c, PixelKind::Rgb},
        {"24 bits, V5 header", 124, 24, 0, {}, bgr, c, PixelKind::Rgb},
        // The fourth byte of a plain 32-bit pixel is unused.
        {"32 bits", 40, 32, 0, {}, [&](unsigned x, unsigned y) { return bgr(x, y) | 0x5A000000u; }, c, PixelKind::Rgb},
        {"32 bits, bit fields after the header, red in the low byte", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000},
         [&](unsigned x, unsigned y) {
             const Rgb p = c(x, y);
             return std::uint32_t{p.r} | std::uint32_t{p.g} << 8 | std::uint32_t{p.b} << 16 | 0x77000000u;
         },
         c, PixelKind::Rgb},
        {"32 bits, V4 bit fields with opaque alpha", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
         [&](unsigned x, unsigned y) { return bgr(x, y) | 0xFF000000u; }, c, PixelKind::Rgba},
        // Every alpha 0: writers that leave the byte unused; taken as opaque.
        {"32 bits, V5 bit fields, every alpha 0", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, bgr, c,
         PixelKind::Rgba},
        {"16 bits, 5-5-5", 40, 16, 0, {}, c555, s555, PixelKind::Rgb},
        {"16 bits, 5-6-5 bit fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, c565, s565, PixelKind::Rgb},
        {"16 bits, 5-6-5 in a V3 header", 56, 16, 3, {0xF800, 0x07E0, 0x001F, 0}, c565, s565, PixelKind::Rgb},
        {"16 bits, 5-5-5 in a V2 header", 52, 16, 3, {0x7C00, 0x03E0, 0x001F}, c555, s555, PixelKind::Rgb},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RawBmp b;
        b.header_size = k.header_size;
        b.width = 9;
        // The sign in the header and the row order passed to bmp_rows have to change together.
        // Both orders then describe the same picture, and `want` needs no case of its own for
        // top-down files.
        b.height = k.top_down ? -3 : 3;
        b.bits = k.bits;
        b.compression = k.compression;
        b.masks = k.masks;
        // Nine pixels take 27 bytes at 24 bits, padded to 28, and 18 bytes at 16 bits, padded to
        // 20. At 32 bits the 36 bytes need no padding.
        b.pixel_data = test::bmp_rows(9, 3, k.bits, k.encode, k.top_down);
        const Picture p = read(test::raw_bmp(b));
        EXPECT_EQ(p.source.format, PictureFormat::Bmp);
        EXPECT_EQ(p.source.kind, k.kind);
        EXPECT_EQ(p.source.bits, k.bits);
        EXPECT_EQ(p.source.header_size, k.header_size);
        expect_pixels(p, 9, 3, k.want);
    }
}

// Alpha (bit fields with an alpha mask) is composed over black.
TEST(BmpReader, AlphaIsComposedOverBlack) {
    // The masks are listed as red, green, blue, alpha: 8 bits per component in the first form, 4
    // in the second.
    const std::pair<std::uint16_t, std::vector<std::uint32_t>> forms[] = {{32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}},
                                                                            {16, {0x0F00, 0x00F0, 0x000F, 0xF000}}};
    for (const auto& form : forms) {
        const std::uint16_t bits = form.first;
        const std::vector<std::uint32_t>& masks = form.second;
        SCOPED_TRACE(bits);
        RawBmp b;
        b.header_size = 124;
        b.width = 16;
        b.height = 2;
        b.bits = bits;
        b.compression = 3;
        b.masks = masks;
        // The largest alpha the form can store. Over the 16 columns alpha runs from 0 to `top`: in
        // steps of 17 at 32 bits, in steps of 1 at 16 bits.
        const unsigned top = bits == 32 ? 255 : 15;
        // Alpha rises along the row; the colour is white on top, orange below.
        const auto alpha = [&](unsigned x) { return x * top / 15; };
        const auto colour = [&](unsigned y) { return y == 0 ? Rgb{255, 255, 255} : Rgb{255, 128, 0}; };
        // Alpha 0 in column 0 stands beside larger alphas, so these pixels must turn black; the
        // rule that takes alpha as opaque applies only when it is 0 in the whole picture.
        b.pixel_data = test::bmp_rows(16, 2, bits, [&](unsigned x, unsigned y) {
            const Rgb p = colour(y);
            if (bits == 32)
                return std::uint32_t{alpha(x)} << 24 | std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b;
            // Four bits per component: 128 is stored as 8, which reads back as (8 * 255 + 7) / 15
            // = 136.
            return std::uint32_t{alpha(x)} << 12 | std::uint32_t(p.r >> 4) << 8 | std::uint32_t(p.g >> 4) << 4 |
                   std::uint32_t(p.b >> 4);
        });
        expect_pixels(read(test::raw_bmp(b)), 16, 2, [&](unsigned x, unsigned y) {
            const Rgb p = colour(y);
            // Bits per component, used to repeat in `part` what storing does to a colour before it
            // is composed.
            const unsigned bitsc = bits == 32 ? 8 : 4;
            const auto part = [&](std::uint8_t v) {
                const unsigned c8 = scale(v >> (8 - bitsc), bitsc);
                const unsigned a8 = scale(alpha(x), bitsc);
                // Adding 127 before dividing by 255 rounds to the nearest value. At 32 bits, green
                // 128 under alpha 85 (column 5) gives (10880 + 127) / 255 = 43.
                return static_cast<std::uint8_t>((c8 * a8 + 127) / 255);
            };
            return Rgb{part(p.r), part(p.g), part(p.b)};
        });
    }
}

// RLE8 and RLE4: runs, literal runs (padded to 16 bits), end of row, a move,
// end of picture; pixels skipped are index 0, runs past the row's end are cut.
TEST(BmpReader, RunLengthCodesDecode) {
    // `data` is the code stream as stored, which starts at the bottom row, while `want` starts at
    // the top row, so the two lists run in opposite row order.
    struct Case {
        const char* what;
        std::uint16_t bits;
        std::uint32_t compression;
        Bytes data;
        std::vector<std::uint8_t> want;  // 6 x 3, top row first
    };
    // In the RLE8 stream the middle row becomes 0 0 9 9 5 5: the move leaves two pixels at index
    // 0, the nines fill columns 2 and 3, and of the run of five 5s only columns 4 and 5 fit.
    const Case cases[] = {
        {"RLE8",
         8,
         1,
         {
             3, 7, 0, 3, 1, 2, 3, 0,  // bottom row: 7 7 7, then 3 literal pixels 1 2 3 (padded)
             0, 0,                    // end of row
             0, 2, 2, 0,              // move 2 right (0 up)
             2, 9, 9, 5,              // 9 9, then a run of 5 cut at the row's end
             0, 0,                    //
             1, 4, 0, 1,              // top row: 4, then end of picture
         },
         {4, 0, 0, 0, 0, 0, 0, 0, 9, 9, 5, 5, 7, 7, 7, 1, 2, 3}},
        {"RLE4",
         4,
         2,
         {
             5, 0x12, 0, 0,         // bottom row: 1 2 1 2 1, end of row
             0, 3, 0xAB, 0xC0,      // middle row: literal A B C (2 bytes, even already)
             0, 2, 1, 1,            // move 1 right, 1 up: the top row, column 4
             2, 0x34, 0, 1,         // 3 4 (the second cut at the row's end), end of picture
         },
         {0, 0, 0, 0, 3, 4, 0xA, 0xB, 0xC, 0, 0, 0, 1, 2, 1, 2, 1, 0}},
        // The stream may stop after the last row without an end-of-picture code.
        {"RLE8 without an end code", 8, 1, {6, 1, 0, 0, 6, 2, 0, 0, 6, 3, 0, 0},
         {3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RawBmp b;
        b.width = 6;
        b.height = 3;
        b.bits = k.bits;
        b.compression = k.compression;
        // The palette has its full length but is black throughout, since only the indices are
        // compared.
        b.palette.assign(k.bits == 8 ? 256 : 16, {});
        b.pixel_data = k.data;
        const Picture p = read(test::raw_bmp(b));
        EXPECT_TRUE(p.indexed);
        EXPECT_EQ(p.source.compression, static_cast<BmpCompression>(k.compression));
        EXPECT_EQ(p.index, k.want);
        // Every shorter stream lacks a row or a code's bytes.
        for (std::size_t cut = 0; cut + 2 < k.data.size(); ++cut) {
            // raw_bmp works out the size fields again for the shortened data, so the header agrees
            // with the file and it is the code stream itself that ends too early. The longest cut
            // tried drops the last three bytes.
            RawBmp c = b;
            c.pixel_data.resize(cut);
            const auto bytes = test::raw_bmp(c);
            try {
                // Reading may succeed or throw. Success is accepted only behind an end-of-row
                // code; an error must say that the pixel data is cut short, not that the codes are
                // wrong.
                read(bytes);
                // A stream cut right after the last end-of-row code is complete.
                EXPECT_EQ(k.data[cut - 2], 0) << "cut at " << cut;
                EXPECT_EQ(k.data[cut - 1], 0) << "cut at " << cut;
            } catch (const PictureError& e) {
                EXPECT_EQ(e.kind(), Kind::CutShort) << "cut at " << cut;
                EXPECT_EQ(e.part(), Part::PixelData) << "cut at " << cut;
            }
        }
    }
}

// OS/2 headers hold 3-byte palette entries; palette pictures stay indexed
// with the palette the file holds.
TEST(BmpReader, PalettePicturesKeepTheirIndicesAndPalette) {
    // The 12-byte header has no field for the number of colours, and the 40-byte one leaves it at
    // 0, so neither file states its palette length directly.
    for (std::uint32_t header_size : {12u, 40u}) {
        for (std::uint16_t bits : {1, 2, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << header_size << "-byte header, " << bits << " bits");
            RawBmp b;
            b.header_size = header_size;
            b.width = 11;
            b.height = 2;
            b.bits = bits;
            const unsigned values = 1u << bits;
            // At 8 bits the file holds 20 entries for 256 possible values. The pixel offset marks
            // where the palette ends, and the reader must return 20 entries, without filling up to
            // 256.
            for (unsigned i = 0; i < std::min(values, 20u); ++i)
                b.palette.push_back({static_cast<std::uint8_t>(i * 9), static_cast<std::uint8_t>(i), 200});
            // At 8 bits the values reach 10 * 3 + 1 = 31, past the 20 palette entries. Such
            // indices must still come back as stored.
            const auto value = [&](unsigned x, unsigned y) { return (x * 3 + y) % values; };
            b.pixel_data = test::bmp_rows(11, 2, bits, value);
            const Picture p = read(test::raw_bmp(b));
            ASSERT_TRUE(p.indexed);
            EXPECT_EQ(p.index_values, values);
            ASSERT_EQ(p.palette.size(), b.palette.size());
            // Entry 1 is stored as blue 9, green 1, red 200, so this catches a palette read in the
            // wrong byte order.
            EXPECT_EQ(p.palette[1], (Rgb{200, 1, 9}));
            for (unsigned y = 0; y < 2; ++y)
                for (unsigned x = 0; x < 11; ++x) EXPECT_EQ(p.index[y * 11 + x], value(x, y)) << x << "," << y;
        }
    }
}

TEST(BmpReader, RefusesWhatItCannotRead) {
    // A file that is valid until a case changes it: 8 pixels of 3 bytes make rows of 24 bytes
    // without padding, two rows make 48.
    const auto base = [] {
        RawBmp b;
        b.width = 8;
        b.height = 2;
        b.bits = 24;
        b.pixel_data.assign(48, 0);
        return b;
    };
    // Changes the description before the file is built, so the pixel offset and the sizes follow
    // the change and the file stays consistent apart from the fault under test.
    auto with = [&](auto change) {
        RawBmp b = base();
        change(b);
        return test::raw_bmp(b);
    };
    // Overwrites a field of 2 or 4 bytes in the finished file and leaves the rest alone. This is
    // how a header can claim a size it does not have; building with that header size would lay the
    // file out to match.
    auto patched = [&](std::size_t at, std::uint32_t v, unsigned size) {
        Bytes bytes = test::raw_bmp(base());
        if (size == 2) put_u16le(&bytes[at], static_cast<std::uint16_t>(v));
        else put_u32le(&bytes[at], v);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        Kind kind;
        // A 0 here means that the error's value is not compared, as in the \"0 bits\" case.
        std::int64_t value;
    };
    // Each file is meant to fail for one reason. The overlapping masks share bit 16, and 8001 x
    // 8000 is 64,008,000 pixels although both sides are within the limit. The lowest height,
    // -2147483648, has no positive counterpart in 32 bits, so taking its absolute value in that
    // width would overflow. The lengths cut just inside a part: 101 of 102 bytes for the pixels,
    // 60 of 66 for the masks, 80 of 118 for the palette.
    const Case cases[] = {
        {"64-byte header", patched(14, 64, 4), Kind::HeaderSize, 64},
        {"16-byte header", patched(14, 16, 4), Kind::HeaderSize, 16},
        {"2 planes", patched(26, 2, 2), Kind::Planes, 2},
        {"0 bits", patched(28, 0, 2), Kind::BitsPerPixel, 0},
        {"3 bits", patched(28, 3, 2), Kind::BitsPerPixel, 3},
        {"48 bits", patched(28, 48, 2), Kind::BitsPerPixel, 48},
        {"RLE8 at 24 bits", patched(30, 1, 4), Kind::Compression, 1},
        {"RLE4 at 8 bits", with([](RawBmp& b) { b.bits = 8; b.compression = 2; b.palette.assign(256, {}); }),
         Kind::Compression, 2},
        {"bit fields at 24 bits", patched(30, 3, 4), Kind::Compression, 3},
        {"bit fields at 8 bits", with([](RawBmp& b) { b.bits = 8; b.compression = 3; }), Kind::Compression, 3},
        {"JPEG inside", patched(30, 4, 4), Kind::Compression, 4},
        {"PNG inside", patched(30, 5, 4), Kind::Compression, 5},
        {"alpha bit fields in a V2 header",
         with([](RawBmp& b) { b.header_size = 52; b.bits = 32; b.compression = 6; b.masks = {0xFF0000, 0xFF00, 0xFF}; }),
         Kind::Compression, 6},
        {"overlapping masks", with([](RawBmp& b) { b.bits = 32; b.compression = 3; b.masks = {0xFF0000, 0x1FF00, 0xFF}; }),
         Kind::BitMasks, 0},
        {"mask with a gap", with([](RawBmp& b) { b.bits = 16; b.compression = 3; b.masks = {0xF00F, 0x00F0, 0x0F00}; }),
         Kind::BitMasks, 0},
        {"mask past 16 bits", with([](RawBmp& b) { b.bits = 16; b.compression = 3; b.masks = {0x1F0000, 0x07E0, 0x1F}; }),
         Kind::BitMasks, 0},
        {"pixel offset inside the headers", patched(10, 50, 4), Kind::PixelOffset, 50},
        {"width 0", patched(18, 0, 4), Kind::BadSize, 0},
        {"width -8", patched(18, static_cast<std::uint32_t>(-8), 4), Kind::BadSize, 0},
        {"height 0", patched(22, 0, 4), Kind::BadSize, 0},
        {"width 16385", patched(18, 16385, 4), Kind::TooLarge, 0},
        {"height -16385", patched(22, static_cast<std::uint32_t>(-16385), 4), Kind::TooLarge, 0},
        {"lowest height", patched(22, 0x80000000u, 4), Kind::TooLarge, 0},
        {"8001 x 8000", with([](RawBmp& b) { b.width = 8001; b.height = 8000; b.pixel_data.clear(); }), Kind::TooLarge, 0},
        {"cut in the file header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0}, Kind::CutShort, 0},
        {"cut in the information header", prefix(test::raw_bmp(base()), 40), Kind::CutShort, 0},
        {"cut in the pixels", prefix(test::raw_bmp(base()), 14 + 40 + 47), Kind::CutShort, 0},
        {"bit fields cut short", prefix(with([](RawBmp& b) { b.bits = 32; b.compression = 3; b.masks = {1, 2, 4}; }), 60),
         Kind::CutShort, 0},
        {"palette cut short", prefix(with([](RawBmp& b) { b.bits = 4; b.palette.assign(16, {}); }), 80), Kind::CutShort, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PictureError e = refusal(c.bytes);
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_EQ(e.format(), PictureFormat::Bmp);
        if (c.value != 0) {
            EXPECT_EQ(e.value(), c.value);
        }
    }
    // The size is refused from the header: the 8001 x 8000 file above has no
    // pixel data, and 8000 x 8000 (64 million) passes the header.
    RawBmp largest;
    // 8000 x 8000 is exactly 64,000,000 pixels, so this also pins the limit as inclusive. The file
    // is just its 54 bytes of headers.
    largest.width = 8000;
    largest.height = -8000;
    const Bytes header = test::raw_bmp(largest);
    // Reading the header alone needs no pixel data. The negative height comes back as 8000 with
    // the direction kept in top_down.
    const PictureHeader h = read_picture_header(header.data(), header.size());
    EXPECT_EQ(h.width, 8000u);
    EXPECT_EQ(h.height, 8000u);
    EXPECT_TRUE(h.source.top_down);
    // The same bytes given to the full reader pass the size check and then fail for want of
    // pixels.
    const PictureError cut = refusal(header);
    EXPECT_EQ(cut.kind(), Kind::CutShort);
    // Lower limits apply as given.
    EXPECT_EQ(refusal(header, {.max_side = 16384, .max_pixels = 1000}).kind(), Kind::TooLarge);
}

// Samples of 1 to 16 bits packed as lodepng's raw buffers hold them.
Bytes pack_samples(const std::vector<unsigned>& samples, unsigned depth) {
    // The samples run on across row ends without padding, and the total is rounded up to whole
    // bytes: 13 x 5 samples of 1 bit are 65 bits, which take 9 bytes.
    Bytes out((samples.size() * depth + 7) / 8, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (depth == 16) {
            // High byte first, the opposite of what bmp_rows does.
            out[2 * i] = static_cast<std::uint8_t>(samples[i] >> 8);
            out[2 * i + 1] = static_cast<std::uint8_t>(samples[i]);
        } else {
            const std::size_t bit = i * depth;
            // The first sample goes into the highest bits of its byte: at depth 2, sample 1 is
            // shifted by 8 - 2 - 2 = 4. At depth 8 the shift is 0 and the sample fills the byte.
            out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | samples[i] << (8 - depth - bit % 8));
        }
    }
    return out;
}

TEST(PngReader, EveryColourTypeAndDepthGivesItsPixels) {
    // At 1, 2 and 4 bits a row of 13 samples ends inside a byte, so wrong handling of row ends
    // shows. Five rows are the fewest that give all seven interlace passes pixels, as the third
    // pass starts at row 4, counted from 0.
    constexpr unsigned w = 13, h = 5;
    struct Case {
        unsigned colour_type;
        unsigned depth;
    };
    // The 15 pairs of colour type and depth that PNG allows.
    const Case cases[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2}, {3, 4},
                          {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "colour type " << c.colour_type << ", " << c.depth << " bits"
                                              << (interlaced ? ", interlaced" : ""));
            const unsigned top = (1u << c.depth) - 1;
            const unsigned channels = c.colour_type == 2 ? 3 : c.colour_type == 4 ? 2 : c.colour_type == 6 ? 4 : 1;
            // Samples that reach the extremes and values between.
            const auto value = [&](unsigned x, unsigned y, unsigned k) {
                // The term with k gives the channels of a pixel different values, so mixed-up
                // channels are noticed. The remainder keeps a sample within 0 to `top`.
                return static_cast<unsigned>((std::uint64_t{x} * 7919 + y * 104729 + k * 1299709 + x * y * 31) % (top + 1));
            };
            std::vector<unsigned> samples;
            // Row, then pixel, then channel is the order png_file expects. Pixel (0, 0) is set to
            // the largest value in every channel, so full scale is tested at each depth.
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                    for (unsigned k = 0; k < channels; ++k) samples.push_back(x == 0 && y == 0 ? top : value(x, y, k));
            test::PngPlan plan{w, h, c.colour_type, c.depth, interlaced, pack_samples(samples, c.depth), {}, {}};
            std::vector<std::array<std::uint8_t, 4>> palette;
            if (c.colour_type == 3)
                for (unsigned i = 0; i <= top; ++i)
                    palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i),
                                       static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i % 3 ? 255 : i)});
            plan.palette = palette;
            const Picture p = read(test::png_file(plan));
            EXPECT_EQ(p.source.format, PictureFormat::Png);
            EXPECT_EQ(p.source.bits, c.depth);
            EXPECT_EQ(p.source.interlaced, interlaced);
            if (c.colour_type == 3) {
                ASSERT_TRUE(p.indexed);
                EXPECT_EQ(p.source.kind, PixelKind::Palette);
                ASSERT_EQ(p.palette.size(), palette.size());
                for (std::size_t i = 0; i < palette.size(); ++i) {
                    const auto& e = palette[i];
                    // Alpha is worked into the palette and the indices stay as they were. Entry 3
                    // is 111, 252, 15 with alpha 3 and must become 1, 3, 0.
                    const auto over = [&](unsigned v) { return static_cast<std::uint8_t>((v * e[3] + 127) / 255); };
                    EXPECT_EQ(p.palette[i], (Rgb{over(e[0]), over(e[1]), over(e[2])})) << "entry " << i;
                }
                for (std::size_t i = 0; i < p.pixels(); ++i) EXPECT_EQ(p.index[i], samples[i]) << "pixel " << i;
                continue;
            }
            // 16 bits to 8 by rounding, alpha over black: the exact value
            // rounded once.
            expect_pixels(p, w, h, [&](unsigned x, unsigned y) {
                // Index of the pixel's first sample. Its alpha, in colour types 4 and 6, is the
                // last of its samples.
                const std::size_t i = (std::size_t{y} * w + x) * channels;
                const double a = c.colour_type >= 4 ? samples[i + channels - 1] / double(top) : 1.0;
                const auto part = [&](unsigned k) {
                    // The grey types have a single colour sample, which stands for red, green and
                    // blue alike.
                    const unsigned s = samples[i + (c.colour_type == 2 || c.colour_type == 6 ? k : 0)];
                    // Rounding twice can be off by one. A 16-bit sample 33024 with alpha 32896
                    // gives 64.501, so 65; rounding both to 128 first gives 128 * 128 / 255 =
                    // 64.25, so 64.
                    return static_cast<std::uint8_t>(s * a * 255 / top + 0.5);
                };
                return Rgb{part(0), part(1), part(2)};
            });
        }
    }
}

// A tRNS colour makes its pixels transparent: black.
TEST(PngReader, TransparentColourKeyBecomesBlack) {
    // The second pixel differs from the key in the lowest bit of blue alone. Reduced to 8 bits
    // both pixels are 18, 86, 154, so the key has to be compared at the full 16 bits.
    const test::PngPlan rgb{2, 1, 2, 16, false, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD},
                            {}, {0x1234, 0x5678, 0x9ABC}};
    expect_pixels(read(test::png_file(rgb)), 2, 1, [](unsigned x, unsigned) {
        return x == 0 ? Rgb{} : Rgb{18, 86, 154};  // 0x1234 / 257 = 18.1, 0x5678 / 257 = 86.1, 0x9ABD / 257 = 154.1
    });
    // One byte holds the samples 0, 1, 2 and 3, highest bits first. The key 2 matches the third
    // pixel, which would otherwise be 170.
    const test::PngPlan grey{4, 1, 0, 2, false, {0b00011011}, {}, {2}};
    expect_pixels(read(test::png_file(grey)), 4, 1, [](unsigned x, unsigned) {
        const std::uint8_t v = x == 2 ? 0 : static_cast<std::uint8_t>(x * 85);
        return Rgb{v, v, v};
    });
}

TEST(PngReader, RefusesDamagedTooLargeAndShortFiles) {
    const test::PngPlan plan{4, 4, 2, 8, false, Bytes(48, 0x80), {}, {}};
    const Bytes good = test::png_file(plan);
    // The undamaged file must be readable, or the refusals below would prove nothing about the
    // damage.
    ASSERT_NO_THROW(read(good));
    const Bytes signature(good.begin(), good.begin() + 8);

    // IHDR of a given size, and nothing after it.
    const auto header_only = [&](std::uint32_t w, std::uint32_t h) {
        // 13 bytes: width and height with the high byte first, depth 8, colour type 2, and zeros
        // for the rest.
        Bytes ihdr(13, 0);
        for (int k = 0; k < 4; ++k) {
            ihdr[k] = static_cast<std::uint8_t>(w >> (24 - 8 * k));
            ihdr[4 + k] = static_cast<std::uint8_t>(h >> (24 - 8 * k));
        }
        ihdr[8] = 8;
        ihdr[9] = 2;
        Bytes file = signature;
        // png_chunk adds a correct CRC, so the size is what the reader objects to and not a
        // checksum.
        const Bytes chunk = test::png_chunk("IHDR", ihdr);
        file.insert(file.end(), chunk.begin(), chunk.end());
        return file;
    };
    EXPECT_EQ(refusal(header_only(16385, 1)).kind(), Kind::TooLarge);
    EXPECT_EQ(refusal(header_only(1, 16385)).kind(), Kind::TooLarge);
    EXPECT_EQ(refusal(header_only(8001, 8000)).kind(), Kind::TooLarge);
    // The error carries the size as the header states it, even when it is refused.
    const PictureError too_large = refusal(header_only(20000, 3));
    EXPECT_EQ(too_large.width(), 20000u);
    EXPECT_EQ(too_large.height(), 3u);
    EXPECT_EQ(refusal(header_only(0, 3)).kind(), Kind::BadSize);
    EXPECT_EQ(refusal(header_only(8000, 8000)).kind(), Kind::CutShort);  // passes the size check

    // A file that lies: IDAT data inflating to far more than 4 x 4 pixels need.
    {
        // One mebibyte of zeros packs into a small chunk, while a 4 x 4 RGB picture needs just 4 *
        // (1 + 12) = 52 bytes once unpacked.
        const Bytes zeros(1 << 20, 0);
        unsigned char* z = nullptr;
        std::size_t zsize = 0;
        LodePNGCompressSettings settings;
        lodepng_compress_settings_init(&settings);
        ASSERT_EQ(lodepng_zlib_compress(&z, &zsize, zeros.data(), zeros.size(), &settings), 0u);
        Bytes bomb = header_only(4, 4);
        const Bytes idat = test::png_chunk("IDAT", Bytes(z, z + zsize));
        // The buffer was allocated by lodepng; it can go because `idat` was built from a copy.
        std::free(z);
        bomb.insert(bomb.end(), idat.begin(), idat.end());
        const Bytes iend = test::png_chunk("IEND", {});
        bomb.insert(bomb.end(), iend.begin(), iend.end());
        // The chunks have correct CRCs and the file is complete, so the refusal must come from the
        // amount of data.
        const PictureError e = refusal(bomb);
        EXPECT_EQ(e.kind(), Kind::PngDamaged);
        EXPECT_EQ(e.damage(), PictureError::Damage::PixelData);
    }
    // A wrong CRC: the last byte of IDAT's (IEND's 12 bytes follow it).
    Bytes crc = good;
    // One flipped bit in the stored CRC leaves the compressed data intact, so the file is refused
    // only if the checksum is really compared.
    crc[crc.size() - 13] ^= 1;
    EXPECT_EQ(refusal(crc).kind(), Kind::PngDamaged);
    EXPECT_EQ(refusal(crc).damage(), PictureError::Damage::Checksum);

    // Every prefix is refused as cut short, never read.
    for (std::size_t n = 8; n < good.size(); ++n) {
        // Starts at 8 because a shorter piece has no complete signature and counts as an unknown
        // format. The longest prefix lacks a single byte, the last of IEND's CRC, and must be
        // refused too.
        const PictureError e = refusal(prefix(good, n));
        EXPECT_EQ(e.kind(), Kind::CutShort) << n << ": " << e.what();
        // The header part ends at 33: 8 bytes of signature, then IHDR with 4 of length, 4 of type,
        // 13 of data and 4 of CRC. A file of exactly 33 bytes already lacks pixel data instead.
        EXPECT_EQ(e.part(), n < 33 ? Part::Header : Part::PixelData) << n;
        EXPECT_EQ(e.format(), PictureFormat::Png);
    }
    // Ancillary chunks, even damaged ones, are not read.
    Bytes with_gamma(good.begin(), good.begin() + 33);
    Bytes gama = test::png_chunk("gAMA", {0, 0, 0});  // 3 bytes: no valid gAMA
    gama.back() ^= 0xFF;                               // and a wrong CRC
    // The chunk goes right behind IHDR, ahead of the image data, so the reader has to step over it
    // by its length to reach the pixels.
    with_gamma.insert(with_gamma.end(), gama.begin(), gama.end());
    with_gamma.insert(with_gamma.end(), good.begin() + 33, good.end());
    // Equal pixels show that the chunk neither stops the reader nor changes a colour.
    EXPECT_EQ(read(with_gamma).rgb, read(good).rgb);
}

}  // namespace
}  // namespace zozo::logo
