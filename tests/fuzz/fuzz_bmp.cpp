// LOGO's conversion of an arbitrary file (as a BMP), with the options in front of it,
// and the preview of what was converted on an emulated adapter. The converter
// may refuse a file only as an invalid BMP; whatever it writes must be a
// well-formed PGX image of the BMP's geometry, and for a BMP of the plainly
// supported form (40-byte header, 1, 4 or 8 bits, uncompressed, rows either
// way up, a full palette at offset 54, all pixel data present) exactly the
// expected one. With a custom palette such a file is refused exactly when it
// uses more than 16 palette entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/failure.hpp"
#include "fuzz/fuzz_inputs.hpp"
#include "fuzz/fuzz_support.hpp"
#include "core/image_reader.hpp"
#include "ops/operations.hpp"
#include "logo/preview.hpp"
#include "logo/screen.hpp"
#include "platform/terminal.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;
using test::ExitCode;
using fuzz::le16;
using fuzz::le32;

// The colours BMP colours are matched to, as blue, green, red.
constexpr std::array<std::array<std::uint8_t, 3>, 16> reference_colours = {{
    {0x00, 0x00, 0x00}, {0xA8, 0x00, 0x00}, {0x00, 0xA8, 0x00}, {0xA8, 0xA8, 0x00},
    {0x00, 0x00, 0xA8}, {0xA8, 0x00, 0xA8}, {0x00, 0x53, 0xA8}, {0xA8, 0xA8, 0xA8},
    {0x80, 0x80, 0x80}, {0xFC, 0x00, 0x00}, {0x00, 0xFC, 0x00}, {0xFC, 0xFC, 0x00},
    {0x00, 0x00, 0xFC}, {0xFC, 0x00, 0xFC}, {0x00, 0xFC, 0xFC}, {0xFC, 0xFC, 0xFC},
}};
constexpr std::array<std::uint8_t, 16> dac_registers = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

int distance(int a, int b) { return a > b ? a - b : b - a; }

// The fields of a BMP header the model uses.
struct Bmp {
    const Bytes& bytes;
    std::int32_t width() const { return static_cast<std::int32_t>(le32(&bytes[18])); }
    std::int32_t raw_height() const { return static_cast<std::int32_t>(le32(&bytes[22])); }
    std::int64_t rows() const { return raw_height() < 0 ? -std::int64_t{raw_height()} : raw_height(); }
    unsigned bits() const { return le16(&bytes[28]); }
    std::uint32_t entries() const { return 1u << bits(); }
    std::uint32_t offset() const { return le32(&bytes[10]); }
    std::uint64_t row_size() const { return (std::uint64_t(width()) * bits() + 31) / 32 * 4; }
    // The palette index of the pixel in column x of picture row y (0 = top).
    unsigned index(unsigned x, unsigned y) const {
        const std::uint64_t file_row = raw_height() < 0 ? y : rows() - 1 - y;
        const std::uint64_t bit = std::uint64_t{x} * bits();
        const std::uint8_t byte = bytes[offset() + file_row * row_size() + bit / 8];
        return (byte >> (8 - bits() - bit % 8)) & (entries() - 1);
    }
};

// True when the file is of the form every converter must take, as above.
bool plainly_supported(const Bytes& bytes) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const Bmp bmp{bytes};
    if (le32(&bytes[14]) != 40 || le16(&bytes[26]) != 1 || le32(&bytes[30]) != 0) return false;
    if (bmp.bits() != 1 && bmp.bits() != 4 && bmp.bits() != 8) return false;
    const std::int32_t width = bmp.width();
    if (width < 8 || width > 640 || width % 8 != 0 || bmp.rows() < 1 || bmp.rows() > 480) return false;
    const std::uint32_t used = le32(&bytes[46]);
    if (bmp.offset() < 54 + 4 * bmp.entries() || (used != 0 && used < bmp.entries())) return false;
    return std::uint64_t{bmp.offset()} + bmp.row_size() * std::uint64_t(bmp.rows()) <= bytes.size();
}

// The palette entries a plainly supported BMP's pixels use, in ascending order.
std::vector<unsigned> entries_used(const Bmp& bmp) {
    std::array<bool, 256> used{};
    for (unsigned y = 0; y < bmp.rows(); ++y)
        for (unsigned x = 0; x < static_cast<unsigned>(bmp.width()); ++x) used[bmp.index(x, y)] = true;
    std::vector<unsigned> list;
    for (unsigned i = 0; i < 256; ++i)
        if (used[i]) list.push_back(i);
    return list;
}

// The PGX image of a plainly supported BMP (with a custom palette: one that
// uses at most 16 entries).
Bytes expected_pgx(const Bytes& bytes, const fuzz::BmpInput& in) {
    const Bmp bmp{bytes};
    const auto width = static_cast<std::uint16_t>(bmp.width());
    const auto height = static_cast<std::uint16_t>(bmp.rows());
    const std::uint8_t* palette = &bytes[54];

    // Colour value per palette index; with a custom palette also the index
    // whose colour each colour value shows (-1: none, black).
    std::array<std::uint8_t, 256> map{};
    std::array<int, 16> shown;
    shown.fill(-1);
    if (in.custom_palette) {
        const std::vector<unsigned> used = entries_used(bmp);
        const bool kept = used.empty() || used.back() < 16;
        for (std::size_t j = 0; j < used.size(); ++j) map[used[j]] = static_cast<std::uint8_t>(kept ? used[j] : j);
        if (kept) {
            for (unsigned v = 0; v < 16 && v < bmp.entries(); ++v) shown[v] = static_cast<int>(v);
        } else {
            for (std::size_t j = 0; j < used.size(); ++j) shown[j] = static_cast<int>(used[j]);
        }
    } else {
        for (unsigned i = 0; i < bmp.entries(); ++i) {
            int best = 0x10000;
            for (int j = 0; j < 16; ++j) {
                const int d = distance(palette[4 * i], reference_colours[j][0]) +
                              distance(palette[4 * i + 1], reference_colours[j][1]) +
                              distance(palette[4 * i + 2], reference_colours[j][2]);
                if (d < best) {
                    best = d;
                    map[i] = static_cast<std::uint8_t>(j);
                }
            }
        }
    }

    Bytes pgx = {'P', 'G', 0x09, 0x00, 0x0A, 0x00, 0x02, 0x16, 0x00, 0x0F};
    if (in.custom_palette) {
        pgx[2] = 0x00;
        pgx[3] = 0x01;
        pgx.push_back(16);
        pgx.push_back(0);
        for (int v = 0; v < 16; ++v) {
            pgx.push_back(dac_registers[v]);
            const std::uint8_t* entry = shown[v] < 0 ? nullptr : palette + 4 * shown[v];
            for (int c : {2, 1, 0}) pgx.push_back(static_cast<std::uint8_t>(entry ? entry[c] >> 2 : 0));
        }
    }
    const std::uint16_t left = in.x < 640 ? in.x : static_cast<std::uint16_t>((640 - width) / 2);
    const std::uint16_t top = in.y < 480 ? in.y : static_cast<std::uint16_t>((480 - height) / 2);
    for (std::uint16_t v : {width, height, top, left}) {
        pgx.push_back(static_cast<std::uint8_t>(v));
        pgx.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    for (int k = 0; k < 4; ++k) {
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned b = 0; b < width / 8u; ++b) {
                std::uint8_t bits = 0;
                for (unsigned px = 0; px < 8; ++px) {
                    const std::uint8_t value = map[bmp.index(b * 8 + px, y)];
                    bits = static_cast<std::uint8_t>(bits << 1 | ((value >> k) & 1));
                }
                pgx.push_back(bits);
            }
        }
    }
    return pgx;
}

// A plainly supported BMP that must be refused: a custom palette of more
// than 16 entries.
bool too_many_entries(const Bytes& bmp, const fuzz::BmpInput& in) {
    return in.custom_palette && entries_used(Bmp{bmp}).size() > 16;
}

// What every PGX image the converter writes must be like.
void check_pgx_form(const Bytes& pgx, const fuzz::BmpInput& in) {
    const std::size_t palette = in.custom_palette ? 66 : 0;
    check(pgx.size() >= 18 + palette, "PGX image shorter than its headers");
    check(pgx[0] == 'P' && pgx[1] == 'G', "PGX signature");
    check(le16(&pgx[2]) == (in.custom_palette ? 0x0100 : 0x0009), "PGX palette code");
    check(pgx[4] == 0x0A && pgx[5] == 0 && pgx[6] == 0x02 && pgx[7] == 0x16 && pgx[8] == 0, "PGX fixed bytes");
    const std::uint8_t* geometry = &pgx[10 + palette];
    const std::uint16_t width = le16(geometry), height = le16(geometry + 2);
    check(width >= 8 && width <= 640 && width % 8 == 0, "PGX width outside 8-640 or not a multiple of 8");
    check(height >= 1 && height <= 480, "PGX height outside 1-480");
    check(pgx.size() == 18 + palette + 4u * (width / 8u) * height, "PGX size does not match its geometry");
    if (in.x < 640) check(le16(geometry + 6) == in.x, "given left column not kept");
    if (in.y < 480) check(le16(geometry + 4) == in.y, "given top row not kept");
}

// A terminal of `rows` rows whose output is dropped, with its key pressed at
// once; the frame it is given must be the whole screen.
class NullDisplay : public logo::PreviewDisplay {
public:
    explicit NullDisplay(unsigned rows) : presenter_([](std::string_view) {}, platform::TerminalSize{rows * 2, rows}) {}
    void put_aside() override {
        aside = true;
        presenter_.save_screen();
    }
    void show(const logo::Frame& frame) override {
        check(aside, "frame shown before the screen was put aside");
        check(frame.rgb.size() == std::size_t{logo::Frame::width} * logo::Frame::height * 3, "frame size");
        presenter_.show({frame.rgb.data(), logo::Frame::width, logo::Frame::height});
    }
    void wait_key() override {}
    void bring_back() override {
        aside = false;
        presenter_.restore_screen();
    }
    bool aside = false;

private:
    platform::TerminalPresenter presenter_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::BmpInput in;
    if (!fuzz::decode_bmp_input(data, size, in)) return 0;
    const Bytes bmp(data + fuzz::BmpInput::prefix, data + size);
    MemorySource source(bmp, "logo.bmp");

    logo::PgxImage picture;
    try {
        ops::LogoOptions options;
        options.x = in.x;
        options.y = in.y;
        options.custom_palette = in.custom_palette;
        picture = ops::convert_logo(source, options).pgx;
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        // An empty file is refused as LOGO refuses every empty input.
        const char* expected = bmp.empty() ? "Invalid zero length file detected" : "Invalid BMP file";
        check(failure.code() == ExitCode::InvalidInput && failure.message() == expected,
              "conversion failed other than as an invalid BMP");
        check(!plainly_supported(bmp) || too_many_entries(bmp, in), "a plainly supported BMP was refused");
        return 0;
    }
    check(!plainly_supported(bmp) || !too_many_entries(bmp, in), "a custom palette of more than 16 entries");
    const Bytes pgx = picture.encode();
    check(pgx.size() == picture.encoded_size(), "PGX image size differs from its geometry's");
    check_pgx_form(pgx, in);
    if (plainly_supported(bmp)) check(pgx == expected_pgx(bmp, in), "PGX image differs from the expected one");
    if (in.preview) {
        logo::Screen screen;
        NullDisplay display(in.rows);
        logo::preview_logo(picture, screen, display);
        check(!display.aside, "the preview did not bring the screen back");
        check((screen.current_mode() & 0xFF) == logo::Screen::text_mode, "the preview did not restore text mode");
    }
    return 0;
}
