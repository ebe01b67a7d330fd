#include "logo/convert.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/failure.hpp"
#include "platform/dos_file.hpp"

namespace zozo::logo {

namespace {

constexpr std::uint16_t screen_width = 640;
constexpr std::uint16_t screen_height = 480;
constexpr std::size_t name_limit = 128;

// Memory blocks, in 16-byte paragraphs.
constexpr std::uint16_t read_buffer_paragraphs = 0x0F00;     // one chunk of BMP pixel data
constexpr std::uint16_t plane_buffer_paragraphs = 0x0960;    // one plane of 640 x 480
constexpr std::uint16_t palette_buffer_paragraphs = 0x0008;  // the BMP palette in its first half
constexpr std::size_t read_buffer_size = read_buffer_paragraphs * std::size_t{16};
constexpr std::size_t plane_buffer_size = plane_buffer_paragraphs * std::size_t{16};
// Pixels are taken in groups of 4 bytes (8 pixels); a group never straddles two chunks.
static_assert(read_buffer_size % 4 == 0);
// The size checks on the BMP header are what keeps every plane inside its buffer.
static_assert(std::size_t{screen_width} / 8 * screen_height <= plane_buffer_size);

constexpr std::size_t bmp_file_header_size = 14;
constexpr std::size_t bmp_fixed_part = bmp_file_header_size + 4;  // up to the information header's size field
constexpr std::size_t bmp_largest_header = bmp_file_header_size + 124;
constexpr std::size_t palette_entries = 16;

constexpr std::size_t pgx_header_size = 10;
constexpr std::size_t pgx_palette_size = 2 + palette_entries * 4;
constexpr std::size_t pgx_geometry_size = 8;
constexpr std::uint16_t palette_code_plain = 0x0009;
constexpr std::uint16_t palette_code_custom = 0x0100;

// The colours BMP colours are matched to when the BMP's own palette is not
// kept, as blue, green, red; the index is the colour value a pixel receives.
constexpr std::array<std::array<std::uint8_t, 3>, palette_entries> reference_palette = {{
    {0x00, 0x00, 0x00}, {0xA8, 0x00, 0x00}, {0x00, 0xA8, 0x00}, {0xA8, 0xA8, 0x00},
    {0x00, 0x00, 0xA8}, {0xA8, 0x00, 0xA8}, {0x00, 0x53, 0xA8}, {0xA8, 0xA8, 0xA8},
    {0x80, 0x80, 0x80}, {0xFC, 0x00, 0x00}, {0x00, 0xFC, 0x00}, {0xFC, 0xFC, 0x00},
    {0x00, 0x00, 0xFC}, {0xFC, 0x00, 0xFC}, {0x00, 0xFC, 0xFC}, {0xFC, 0xFC, 0xFC},
}};

// The video DAC register each colour value uses in a 16-colour VGA mode.
constexpr std::array<std::uint8_t, palette_entries> dac_registers = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// For each BMP pixel value, the colour value stored in the planes.
using ColourMap = std::array<std::uint8_t, palette_entries>;

// What the converter takes from the BMP headers, all of it checked.
struct BmpLayout {
    std::uint32_t palette_offset = 0;
    std::size_t palette_entries_stored = 0;
    std::uint32_t pixel_offset = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bits_per_pixel = 0;
};

[[noreturn]] void invalid_bmp(std::string detail) {
    throw Failure("Invalid BMP file", ExitCode::InvalidInput, std::move(detail));
}

// Characters up to the first NUL, at most 128.
std::string used_name(const std::string& name) { return name.substr(0, std::min(name.find('\0'), name_limit)); }

// Reads exactly `count` bytes; false if the file ends first. A read error is
// the file's "File I/O error".
bool read_all(platform::DosFile& file, void* dest, std::size_t count, const std::string& name) {
    auto got = file.read(dest, count);
    if (!got) throw Failure::file(name);
    return *got == count;
}

// Reads and checks the BMP file header and information header; afterwards
// the file stands at the start of the palette.
BmpLayout read_bmp_header(platform::DosFile& bmp, const std::string& bmp_name) {
    std::array<std::uint8_t, bmp_largest_header> h{};
    auto got = bmp.read(h.data(), bmp_fixed_part);
    if (!got) throw Failure::file(bmp_name);
    if (*got < 2 || h[0] != 'B' || h[1] != 'M') invalid_bmp("The file does not start with \"BM\"");
    if (*got < bmp_fixed_part) invalid_bmp("File cut short in its header");
    const std::uint32_t header_size = get_u32le(h.data() + 14);
    if (header_size != 40 && header_size != 108 && header_size != 124)
        invalid_bmp("Information header of " + std::to_string(header_size) +
                    " bytes: only 40, 108 and 124 are supported");
    if (!read_all(bmp, h.data() + bmp_fixed_part, header_size - 4, bmp_name))
        invalid_bmp("File cut short in its header");

    const auto width = static_cast<std::int32_t>(get_u32le(h.data() + 18));
    const auto height = static_cast<std::int32_t>(get_u32le(h.data() + 22));
    const std::uint16_t planes = get_u16le(h.data() + 26);
    const std::uint16_t bits_per_pixel = get_u16le(h.data() + 28);
    const std::uint32_t compression = get_u32le(h.data() + 30);
    const std::uint32_t colours_used = get_u32le(h.data() + 46);

    if (bits_per_pixel != 4)
        invalid_bmp(std::to_string(bits_per_pixel) + " bits per pixel: only 4-bit (16-colour) pictures are supported");
    if (compression != 0)
        invalid_bmp("Compression method " + std::to_string(compression) +
                    ": only uncompressed pictures are supported");
    if (planes != 1) invalid_bmp(std::to_string(planes) + " colour planes: there must be 1");
    if (height < 0) invalid_bmp("Rows stored top-down: only bottom-up pictures are supported");
    if (width < 8 || width > screen_width || width % 8 != 0)
        invalid_bmp("Width " + std::to_string(width) + ": it must be a multiple of 8 from 8 to 640");
    if (height < 1 || height > screen_height)
        invalid_bmp("Height " + std::to_string(height) + ": it must be from 1 to 480");

    BmpLayout layout;
    layout.width = static_cast<std::uint16_t>(width);
    layout.height = static_cast<std::uint16_t>(height);
    layout.bits_per_pixel = bits_per_pixel;
    // The palette follows the information header, whatever its size, and ends
    // where the pixel data begins. A colours-used count of 0 means all 16; a
    // count above 16 cannot concern a 4-bit picture and is ignored.
    layout.palette_offset = static_cast<std::uint32_t>(bmp_file_header_size + header_size);
    layout.pixel_offset = get_u32le(h.data() + 10);
    if (layout.pixel_offset < layout.palette_offset)
        invalid_bmp("Pixel data offset " + std::to_string(layout.pixel_offset) + " lies inside the headers");
    std::size_t stored = std::min<std::size_t>(palette_entries, (layout.pixel_offset - layout.palette_offset) / 4);
    if (colours_used != 0) stored = std::min<std::size_t>(stored, colours_used);
    layout.palette_entries_stored = stored;
    return layout;
}

// Number of palette entries to match: 2 to the power of the bits per pixel, at most 16.
std::size_t entries_to_match(std::uint16_t bits_per_pixel) {
    return bits_per_pixel >= 4 ? palette_entries : std::size_t{1} << bits_per_pixel;
}

unsigned distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// Maps each of the first `count` BMP palette entries (blue, green, red, 0) to
// the nearest reference colour, by the sum of the component distances; a tie
// goes to the lowest colour value. The other entries keep their own value.
ColourMap match_colours(const std::uint8_t* palette, std::size_t count) {
    ColourMap map;
    std::iota(map.begin(), map.end(), std::uint8_t{0});
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = palette + 4 * i;
        unsigned best = 0xFFFF;
        for (std::size_t j = 0; j < palette_entries; ++j) {
            const auto& ref = reference_palette[j];
            unsigned d = distance(entry[0], ref[0]) + distance(entry[1], ref[1]) + distance(entry[2], ref[2]);
            if (d < best) {
                best = d;
                map[i] = static_cast<std::uint8_t>(j);
            }
        }
    }
    return map;
}

// The PgxPalette byte image: count 16, then per colour value its DAC register
// and the BMP colour at 6 bits per component (red, green, blue).
std::array<std::uint8_t, pgx_palette_size> make_pgx_palette(const std::uint8_t* palette, bool with_colours) {
    std::array<std::uint8_t, pgx_palette_size> image{};
    put_u16le(image.data(), palette_entries);
    for (std::size_t i = 0; i < palette_entries; ++i) {
        std::uint8_t* entry = image.data() + 2 + 4 * i;
        entry[0] = dac_registers[i];
        if (with_colours) {
            entry[1] = static_cast<std::uint8_t>(palette[4 * i + 2] >> 2);
            entry[2] = static_cast<std::uint8_t>(palette[4 * i + 1] >> 2);
            entry[3] = static_cast<std::uint8_t>(palette[4 * i] >> 2);
        }
    }
    return image;
}

}  // namespace

void convert_bmp_to_pgx(const std::string& bmp_name, const std::string& pgx_name,
                        std::uint16_t x, std::uint16_t y, std::uint16_t colour_high, std::uint16_t colour_low,
                        bool preview, bool custom_palette, const PreviewHook& preview_hook) {
    // Intake.
    const std::string bmp_path = used_name(bmp_name);
    const std::string pgx_path = used_name(pgx_name);
    const bool x_given = x < screen_width;
    const bool y_given = y < screen_height;
    const std::uint8_t colour_byte = static_cast<std::uint8_t>((colour_high <= 15 ? colour_high : 0) * 16 +
                                                               (colour_low <= 15 ? colour_low : 15));

    // Memory blocks; the planes are filled in full by the conversion.
    std::vector<std::uint8_t> read_buffer = platform::obtain_memory_block(read_buffer_paragraphs);
    std::array<std::vector<std::uint8_t>, 4> planes;
    for (auto& plane : planes) plane = platform::obtain_memory_block(plane_buffer_paragraphs);
    // Zero-filled, so palette entries that the file lacks are black.
    std::vector<std::uint8_t> palette = platform::obtain_memory_block(palette_buffer_paragraphs);

    platform::DosFile bmp;
    platform::DosFile pgx;
    if (!bmp.open_read(bmp_path)) throw Failure::file(bmp_name);
    if (!pgx.create(pgx_path)) throw Failure::file(pgx_name);

    // Headers and palette; everything is checked before a pixel is used.
    const BmpLayout layout = read_bmp_header(bmp, bmp_name);
    if (!read_all(bmp, palette.data(), layout.palette_entries_stored * 4, bmp_name))
        invalid_bmp("File cut short in its palette");

    // Colours.
    ColourMap colour_map;
    std::iota(colour_map.begin(), colour_map.end(), std::uint8_t{0});
    if (!custom_palette) colour_map = match_colours(palette.data(), entries_to_match(layout.bits_per_pixel));
    const auto pgx_palette = make_pgx_palette(palette.data(), custom_palette);

    // Geometry.
    const std::uint16_t width = layout.width;
    const std::uint16_t height = layout.height;
    const std::uint16_t bytes_per_row = static_cast<std::uint16_t>(width / 8);
    const std::size_t plane_size = std::size_t{bytes_per_row} * height;
    const auto left = static_cast<std::uint16_t>(x_given ? x : (screen_width - width) / 2);
    const auto top = static_cast<std::uint16_t>(y_given ? y : (screen_height - height) / 2);

    std::array<std::uint8_t, pgx_header_size> pgx_header = {'P', 'G', 0, 0, 0x0A, 0x00, 0x02, 0x16, 0x00, colour_byte};
    put_u16le(pgx_header.data() + 2, custom_palette ? palette_code_custom : palette_code_plain);
    std::array<std::uint8_t, pgx_geometry_size> geometry{};
    put_u16le(geometry.data(), width);
    put_u16le(geometry.data() + 2, height);
    put_u16le(geometry.data() + 4, top);
    put_u16le(geometry.data() + 6, left);

    // Pixels. A file row holds width / 2 bytes, a multiple of 4 since the width
    // is a multiple of 8, so the rows carry no padding and follow each other.
    // The first file row is the picture's bottom row.
    if (!bmp.seek(layout.pixel_offset)) throw Failure::file(bmp_name);
    std::size_t unread = plane_size * 4;
    std::size_t chunk_size = 0;
    std::size_t pos = 0;
    for (std::size_t file_row = 0; file_row < height; ++file_row) {
        std::size_t out = (height - 1 - file_row) * bytes_per_row;
        for (std::size_t group = 0; group < bytes_per_row; ++group, ++out) {
            if (pos == chunk_size) {
                chunk_size = std::min(unread, read_buffer_size);
                if (!read_all(bmp, read_buffer.data(), chunk_size, bmp_name))
                    invalid_bmp("File cut short in its pixel data");
                unread -= chunk_size;
                pos = 0;
            }
            // 8 pixels, the high nibble of the first byte leftmost.
            std::uint32_t pixels = static_cast<std::uint32_t>(read_buffer[pos]) << 24 |
                                   static_cast<std::uint32_t>(read_buffer[pos + 1]) << 16 |
                                   static_cast<std::uint32_t>(read_buffer[pos + 2]) << 8 | read_buffer[pos + 3];
            pos += 4;
            std::uint8_t bits[4] = {};
            for (int i = 0; i < 8; ++i, pixels <<= 4) {
                const std::uint8_t value = colour_map[pixels >> 28];
                for (int k = 0; k < 4; ++k)
                    bits[k] = static_cast<std::uint8_t>(bits[k] << 1 | ((value >> k) & 1));
            }
            for (int k = 0; k < 4; ++k) planes[k][out] = bits[k];
        }
    }

    // The PgxImage: header, palette when kept, geometry, planes 0 to 3.
    if (!pgx.write(pgx_header.data(), pgx_header.size())) throw Failure::file(pgx_name);
    if (custom_palette && !pgx.write(pgx_palette.data(), pgx_palette.size())) throw Failure::file(pgx_name);
    if (!pgx.write(geometry.data(), geometry.size())) throw Failure::file(pgx_name);
    for (const auto& plane : planes)
        if (!pgx.write(plane.data(), plane_size)) throw Failure::file(pgx_name);

    if (preview && preview_hook) {
        LogoPicture picture;
        for (std::size_t k = 0; k < 4; ++k) picture.planes[k] = planes[k].data();
        picture.width = width;
        picture.height = height;
        picture.bytes_per_row = bytes_per_row;
        picture.left = left;
        picture.top = top;
        picture.custom_palette = custom_palette;
        picture.palette = pgx_palette;
        preview_hook(picture);
    }

    bmp.close();
    if (!pgx.close()) throw Failure::file(pgx_name);
}

}  // namespace zozo::logo
