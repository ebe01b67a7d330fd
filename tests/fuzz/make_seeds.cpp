// Writes the seed corpora of the fuzz targets, built with the project's own
// image builders, into <dir>/<target>/:
//
//   fuzz_seeds <dir>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_inputs.hpp"
#include "lh5/compress.hpp"
#include "logo/blank_logo.hpp"
#include "support/bmp_writer.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"
#include "logo/picture_files.hpp"

namespace {

using namespace zozo;
using Bytes = std::vector<std::uint8_t>;
using test::random_bytes;
namespace fs = std::filesystem;

// The directory is made on demand, so callers need not prepare it, and a second run replaces files
// of the same name.
void save(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one test covers both opening and
    // writing; the exception ends up in main.
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

// A block fills a RomPlan, lets make_rom lay it out and, where the plan cannot express the case,
// patches the finished image before saving it. Patches have to come after make_rom, which returns
// a new image.
void module_seeds(const fs::path& dir) {
    // Below 64 KiB the pointers are file offsets.
    {
        test::RomPlan s;
        s.size = 0x1000;
        s.control_block = 0x800;
        s.first_module = 0x100;
        // The payload is 40 random bytes rather than encoder output, although the header announces
        // method 5 and 153618 expanded bytes.
        auto logo = test::ModulePlan{.offset = 0x100,
                                     .id = 0x4C00,
                                     .method = 5,
                                     .expanded = 153618,
                                     .footprint = 0x200,
                                     .payload = random_bytes(40, 1)};
        // The chain runs from first_module 0x100 to 0x400 and ends at the link 0. The logo's
        // footprint ends at 0x100 + 0x200 = 0x300, which leaves a gap before the next header.
        logo.link = 0x400;
        auto other = test::ModulePlan{.offset = 0x400,
                                      .id = 0x4101,
                                      .method = 0,
                                      .expanded = 64,
                                      .footprint = 0x100,
                                      .payload = random_bytes(64, 2)};
        other.link = 0;
        s.modules = {logo, other};
        save(dir, "small-logo", test::make_rom(s));
    }
    {
        test::RomPlan s;
        s.size = 0x9000;
        s.control_block = 0x40;
        s.first_module = 0x8D00;
        // This chain runs downwards: the first module lies at 0x8D00 and links back to 0x100. With
        // method 0 the expanded size equals the payload's, 0x100 bytes.
        auto stored = test::ModulePlan{.offset = 0x8D00,
                                       .id = 0x4C00,
                                       .method = 0,
                                       .expanded = 0x100,
                                       .footprint = 0x180,
                                       .payload = random_bytes(0x100, 3)};
        stored.link = 0x100;
        auto vga = test::ModulePlan{.offset = 0x100,
                                    .id = 0x5200,
                                    .method = 5,
                                    .expanded = 0x6000,
                                    .footprint = 0x8000,
                                    .payload = random_bytes(100, 4)};
        vga.link = 0;
        s.modules = {stored, vga};
        save(dir, "stored-logo-and-vga", test::make_rom(s));
    }
    {
        // A chain that comes back to its first header, and a control block
        // with a zero pointer before the real one.
        test::RomPlan s;
        s.size = 0x800;
        s.control_block = 0x600;
        s.first_module = 0x80;
        auto a = test::ModulePlan{.offset = 0x80, .id = 0x4101, .method = 5, .expanded = 0, .footprint = 0x40};
        a.link = 0x200;
        auto b = test::ModulePlan{.offset = 0x200, .id = 0x5200, .method = 5, .expanded = 0, .footprint = 0x40};
        b.link = 0x80;
        s.modules = {a, b};
        Bytes image = test::make_rom(s);
        // Offset 0x400 is clear of both footprints, which end at 0xC0 and 0x240, so the extra
        // block damages no module.
        test::put_control_block(image, 0x400, 0);
        save(dir, "loop", image);
    }
    {
        // 64 KiB: pointers are addresses at the top of the 4 GiB space.
        test::RomPlan s;
        s.size = 0x10000;
        s.control_block = 0xF000;
        // Neither first_module nor links are set here, unlike in the small images. An address at
        // the top of the space is 4 GiB - 0x10000 + offset, so offset 0x0200 becomes 0xFFFF0200.
        // Two modules share the ID 0x5200, which exercises lookups that meet an ID twice.
        s.modules = {test::ModulePlan{.offset = 0x0200,
                                      .id = 0x4101,
                                      .method = 5,
                                      .expanded = 900,
                                      .footprint = 0x400,
                                      .payload = random_bytes(50, 5)},
                     test::ModulePlan{.offset = 0x1000,
                                      .id = 0x5200,
                                      .method = 5,
                                      .expanded = 500,
                                      .footprint = 0x100,
                                      .payload = random_bytes(30, 6)},
                     test::ModulePlan{.offset = 0x2000,
                                      .id = 0x4C00,
                                      .method = 5,
                                      .expanded = 153618,
                                      .footprint = 0x1000,
                                      .payload = random_bytes(200, 7)},
                     test::ModulePlan{.offset = 0x4000,
                                      .id = 0x5200,
                                      .method = 5,
                                      .expanded = 0x8000,
                                      .footprint = 0x8000,
                                      .payload = random_bytes(300, 8)}};
        save(dir, "chain-64k", test::make_rom(s));
    }
    {
        // The 'B' is the third byte from the end of 0x300 bytes, so comparing more than three
        // bytes from there would run past the image.
        Bytes tail(0x300, 0x00);
        tail[0x2FD] = 'B';
        save(dir, "b-at-the-end", tail);
    }
    {
        // A usercode area in the logo's fill, one over the VGA BIOS module's
        // header with a module over the control block, and two modules whose
        // footprints overlap.
        test::RomPlan s;
        s.size = 0x8000;
        s.control_block = 0x7000;
        s.first_module = 0x100;
        auto logo = test::ModulePlan{.offset = 0x100, .id = 0x4C00, .method = 5, .expanded = 153618,
                                     .footprint = 0x1000, .payload = random_bytes(40, 20)};
        logo.link = 0x2000;
        // The footprint ends at 0x8000 - 27 = 0x7FE5 and so spans the control block at 0x7000.
        auto vga = test::ModulePlan{.offset = 0x2000, .id = 0x5200, .method = 0, .expanded = 0x200,
                                    .footprint = 0x8000 - 0x2000 - 27, .payload = random_bytes(0x200, 21)};
        vga.link = 0;
        s.modules = {logo, vga};
        Bytes in_fill = test::make_rom(s);
        // The area takes 0x400 to 0xC00, inside the logo's footprint of 0x100 to 0x1100 and well
        // behind its 40 payload bytes.
        test::put_usercode_area(in_fill, 0x400, 0x800, {test::UsercodeModulePlan{{'F', 'I', 'L', 'L'}, random_bytes(40, 22)}});
        save(dir, "area-in-logo-fill", in_fill);

        Bytes over = test::make_rom(s);
        // The area runs from 0x1F00 to 0x6F00 and so covers the header at 0x2000. Only its header
        // and descriptors are written, which leaves the module's other bytes as they were.
        test::put_area_header(over, 0x1F00, {.space = 0x5000});
        test::RawDescriptor cb;
        cb.id = {'O', 'V', 'E', 'R'};
        // Counted from the area's start, the offset is 0x50F0, so the data begin at 0x6FF0 and end
        // at 0x7030. That takes in the control block at 0x7000, although the area itself ends at
        // 0x6F00.
        cb.offset = 0x7000 - 0x1F00 - 0x10;
        cb.size = 0x40;
        cb.et = 1;
        // Descriptors are 32 bytes each and are stacked downwards from the area's end: the first
        // module's at -32, then a default one at -64 that ends the list.
        test::put_descriptor(over, 0x1F00 + 0x5000 - 32, cb);
        test::put_descriptor(over, 0x1F00 + 0x5000 - 64, test::RawDescriptor{});
        save(dir, "area-over-vga-and-control-block", over);

        // The logo now reaches from 0x100 to 0x2100, past the next header at 0x2000, while its
        // link still points there. The image is rebuilt from the plan, so neither usercode area
        // above is in it.
        s.modules[0].footprint = 0x2000;
        save(dir, "footprint-over-next-header", test::make_rom(s));
    }
}

void usercode_seeds(const fs::path& dir) {
    // Packs the fields into the byte form that decode_usercode_input takes apart again in
    // fuzz_usercode.cpp; the two must agree on the layout or the seeds lose their meaning.
    auto seed = [&](const std::string& name, fuzz::UsercodeInput in) {
        save(dir, name, fuzz::encode_usercode_input(in));
    };
    test::UsercodeModulePlan nic;
    nic.id = {'N', 'I', 'C', '1'};
    nic.data = test::make_option_rom(4, 0xCB);
    // In these seeds exec_type 0 goes with an option ROM image, while the other types carry random
    // or plain bytes.
    nic.exec_type = 0;
    test::UsercodeModulePlan boot;
    boot.id = {'B', 'O', 'O', 'T'};
    boot.data = random_bytes(300, 9);
    boot.exec_type = 4;

    {
        fuzz::UsercodeInput in;
        in.image.assign(0x2000, 0xFF);
        // The area spans 0x400 to 0x1400 with no modules, so adding has to work from an empty
        // descriptor list.
        test::put_usercode_area(in.image, 0x400, 0x1000, {});
        in.exec_type = 1;
        in.module = random_bytes(100, 10);
        seed("empty-area-binary", in);
    }
    {
        fuzz::UsercodeInput in;
        in.image.assign(0x4000, 0xFF);
        test::put_usercode_area(in.image, 0x100, 0x3000, {nic, boot});
        in.exec_type = 0;
        in.module = test::make_option_rom(4, 0x90);
        // Makes the target print dumps with the listing and pass VerboseProgress to user_add, so
        // the printing code runs as well.
        in.verbose = true;
        seed("two-modules-oprom", in);
    }
    {
        // "UUHID" before the area, a header with a bad checksum, then the area.
        fuzz::UsercodeInput in;
        in.image.assign(0x1800, 0x00);
        const std::uint8_t uuhid[] = {'U', 'U', 'H', 'I', 'D'};
        test::put_bytes(in.image, 0x10, uuhid, sizeof uuhid);
        test::RawAreaHeader bad;
        bad.space = 0x400;
        bad.checksum_delta = 1;
        // With its space of 0x400 the bad header would claim 0x40 to 0x440, across the start of
        // the real area at 0x200. A scan that accepted it would report another area start than the
        // model.
        test::put_area_header(in.image, 0x40, bad);
        test::put_usercode_area(in.image, 0x200, 0x1000, {boot});
        in.exec_type = 4;
        in.module = random_bytes(64, 11);
        // An odd load_time makes take_out ask for the input's own ID instead of one found in the
        // area.
        in.load_time = 9;
        in.exec_time = 9;
        seed("decoys", in);
    }
    {
        // Module data reaching the end descriptor, and a descriptor below it.
        fuzz::UsercodeInput in;
        in.image.assign(0x800, 0x00);
        test::RawAreaHeader h;
        h.space = 0x200;
        test::put_area_header(in.image, 0x100, h);
        test::RawDescriptor full;
        full.id = {'F', 'U', 'L', 'L'};
        full.offset = 16;
        // The size is 0x200 - 16 - 64 = 0x1B0. The data therefore run from 0x110 to 0x2C0, exactly
        // where the end descriptor begins, and no free byte is left.
        full.size = 0x200 - 16 - 64;
        full.et = 1;
        test::put_descriptor(in.image, 0x100 + 0x200 - 32, full);
        test::put_descriptor(in.image, 0x100 + 0x200 - 64, test::RawDescriptor{});
        in.exec_type = 1;
        // One byte is the smallest module that gets as far as add, since the target skips that
        // step for an empty one.
        in.module = {0x90};
        seed("full-area", in);
    }
    {
        // An area whose free bytes lie over a module's header and payload,
        // the chain's control block behind it.
        fuzz::UsercodeInput in;
        test::RomPlan s;
        s.size = 0x3000;
        s.control_block = 0x2800;
        s.first_module = 0x1000;
        auto module = test::ModulePlan{.offset = 0x1000, .id = 0x4C00, .method = 0, .expanded = 0x100,
                                       .footprint = 0x100, .payload = random_bytes(0x100, 23)};
        module.link = 0;
        s.modules = {module};
        in.image = test::make_rom(s);
        // The area spans 0x800 to 0x2000. It contains the chain module at 0x1000 to 0x1100 and
        // stops short of the control block at 0x2800.
        test::put_usercode_area(in.image, 0x800, 0x1800, {boot});
        in.exec_type = 1;
        // From the area's start to the chain module's header there are 0x800 bytes, so 0x900 bytes
        // placed from the low end cannot avoid it. The model's Verification outcome then demands
        // that nothing was written.
        in.module = random_bytes(0x900, 24);
        seed("free-bytes-over-a-module", in);
        // Two modules that overlap each other.
        test::RawDescriptor a, b;
        a.id = {'A', 'A', 'A', 'A'};
        a.offset = 16;
        a.size = 0x100;
        a.et = 1;
        b = a;
        b.id = {'B', 'B', 'B', 'B'};
        // AAAA lies at 0x810 to 0x910 and BBBB, of the same size, at 0x880 to 0x980, so they share
        // 0x90 bytes.
        b.offset = 0x80;
        // This takes the place of BOOT's descriptor in the image of the seed before; the list now
        // holds two modules and so ends at -96.
        test::put_descriptor(in.image, 0x800 + 0x1800 - 32, a);
        test::put_descriptor(in.image, 0x800 + 0x1800 - 64, b);
        test::put_descriptor(in.image, 0x800 + 0x1800 - 96, test::RawDescriptor{});
        // The shorter module has room below the chain module at 0x1000, so this seed turns on the
        // overlap and not on the chain.
        in.module = random_bytes(0x40, 25);
        seed("overlapping-modules", in);
        // A module whose data reach over the chain module's header: removing
        // it would move that header down.
        in.image = test::make_rom(s);
        test::put_area_header(in.image, 0x800, {.space = 0x1800});
        test::RawDescriptor over = a;
        over.id = {'O', 'V', 'E', 'R'};
        // The offset 16 is kept from AAAA, so the data start at 0x810. The size is 0x810 too, and
        // the data end at 0x1020, which is 0x20 bytes into the chain module.
        over.size = 0x1000 + 0x20 - 0x810;
        test::put_descriptor(in.image, 0x800 + 0x1800 - 32, over);
        test::put_descriptor(in.image, 0x800 + 0x1800 - 64, test::RawDescriptor{});
        // These values steer take_out: an even load_time selects from the area's IDs, exec_time 0
        // takes the first of them, and revision 0 gives no place.
        in.load_time = 4;
        in.exec_time = 0;
        in.revision = 0;
        seed("removal-over-a-module", in);
    }
}

void bmp_seeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, const fuzz::BmpInput& in, const test::BmpPlan& plan) {
        save(dir, name, fuzz::encode_bmp_input(in, test::make_bmp(plan)));
    };
    test::BmpPlan small;
    small.width = 16;
    small.height = 4;
    small.palette = test::vga_palette();
    // Each row of 16 pixels holds the indexes 0 to 15 in order, so the whole palette is in use.
    for (int i = 0; i < 64; ++i) small.pixels.push_back(static_cast<std::uint8_t>(i % 16));
    seed("small-vga-palette", fuzz::BmpInput{}, small);

    fuzz::BmpInput placed;
    placed.custom_palette = true;
    placed.preview = true;
    placed.x = 600;
    placed.y = 470;
    test::BmpPlan odd = small;
    // Gives a palette unlike the VGA one: entry 1 becomes 17, 0x54, 239 and entry 15 becomes 255,
    // 0x54, 15.
    for (std::size_t i = 0; i < odd.palette.size(); ++i)
        odd.palette[i] = {static_cast<std::uint8_t>(i * 17), 0x54, static_cast<std::uint8_t>(255 - i * 16), 0};
    seed("custom-palette-preview", placed, odd);

    test::BmpPlan wide;
    wide.width = 640;
    wide.height = 8;
    // Runs of seven equal pixels do not divide 640 evenly (91 * 7 = 637), so a row starts three
    // pixels further into a run than the one before.
    for (int i = 0; i < 640 * 8; ++i) wide.pixels.push_back(static_cast<std::uint8_t>((i / 7) % 16));
    fuzz::BmpInput preview;
    preview.preview = true;
    preview.rows = 12;
    seed("wide-preview", preview, wide);

    test::BmpPlan tall;
    tall.width = 8;
    tall.height = 480;
    seed("tall", fuzz::BmpInput{}, tall);

    test::BmpPlan v4 = small;
    v4.header_size = 108;
    // The pixels still use indexes up to 15, past the four colours the header declares.
    v4.colours_used = 4;
    seed("v4-header", fuzz::BmpInput{}, v4);

    test::BmpPlan one_bit;
    one_bit.width = 24;  // rows of 3 bytes, padded to 4
    // A negative height marks a BMP whose rows are stored from the top down.
    one_bit.height = -3;
    one_bit.bits_per_pixel = 1;
    one_bit.palette = {{0xFC, 0xFC, 0xFC, 0}, {0x00, 0x00, 0xA8, 0}};
    // Every third pixel is set. As 24 is a multiple of 3 the rows are alike, and each packs to
    // 0x92, 0x49, 0x24 before its padding byte.
    for (int i = 0; i < 72; ++i) one_bit.pixels.push_back(static_cast<std::uint8_t>(i % 3 == 0));
    seed("one-bit-top-down", fuzz::BmpInput{}, one_bit);

    test::BmpPlan eight_bit;
    eight_bit.width = 16;
    eight_bit.height = 4;
    eight_bit.bits_per_pixel = 8;
    eight_bit.palette.clear();
    for (int i = 0; i < 256; ++i)
        eight_bit.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                                     static_cast<std::uint8_t>(255 - i), 0});
    // The indexes are 0, 20, 40 and so on up to 220: twelve colours, nearly all with indexes that
    // would not fit in four bits.
    for (int i = 0; i < 64; ++i) eight_bit.pixels.push_back(static_cast<std::uint8_t>(i % 12 * 20));
    seed("eight-bit", fuzz::BmpInput{}, eight_bit);
    fuzz::BmpInput custom;
    custom.custom_palette = true;
    seed("eight-bit-custom-palette", custom, eight_bit);
}

// Pictures of every form the readers take, small; tests/fuzz/picture_seeds.sh
// adds ImageMagick's and netpbm's.
void picture_seeds(const fs::path& dir) {
    auto seed = [&](const std::string& name, const fuzz::PictureInput& in, const Bytes& file) {
        save(dir, name, fuzz::encode_picture_input(in, file));
    };
    fuzz::PictureInput plain;
    fuzz::PictureInput custom;
    custom.custom_palette = true;
    fuzz::PictureInput fit_dither;
    fit_dither.fit = true;
    fit_dither.dither = true;
    // Copied from fit_dither, so fit and dither are on here as well.
    fuzz::PictureInput all = fit_dither;
    all.custom_palette = true;
    all.x = 600;
    all.y = 10;

    // Packs red, green and blue from the top down into 24 bits. Pixel (1, 2) gives 23, 82 and 3 *
    // 7 = 21, which is 0x175215.
    const auto colour = [](unsigned x, unsigned y) {
        return std::uint32_t(x * 23 % 256) << 16 | std::uint32_t(y * 41 % 256) << 8 | ((x ^ y) * 7 % 256);
    };
    for (const std::uint16_t bits : {16, 24, 32}) {
        test::RawBmp b;
        b.width = 13;
        b.height = bits == 24 ? -6 : 6;
        b.bits = bits;
        // Compression 3 means that the header's channel masks say where each colour lies, so the
        // 16 and 32 bit files need the masks set below; the 24 bit file is uncompressed and has
        // none.
        b.compression = bits == 24 ? 0 : 3;
        b.header_size = bits == 32 ? 124 : 40;
        if (bits == 16) b.masks = {0xF800, 0x07E0, 0x001F};
        if (bits == 32) b.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
        // The last argument asks for top-down rows and must match the negative height of the 24
        // bit file. The 32 bit file puts x * 20 in the top byte; with x at most 12 that is 240 and
        // still fits.
        b.pixel_data = test::bmp_rows(13, 6, bits, [&](unsigned x, unsigned y) {
            return bits == 16 ? colour(x, y) & 0xFFFF : colour(x, y) | (bits == 32 ? (x * 20u) << 24 : 0);
        }, bits == 24);
        seed("bmp" + std::to_string(bits), bits == 32 ? all : fit_dither, test::raw_bmp(b));
    }
    {
        test::RawBmp os2;
        // A 12-byte header is the old OS/2 form, whose palette entries have three bytes instead of
        // four.
        os2.header_size = 12;
        os2.width = 16;
        os2.height = 3;
        os2.bits = 4;
        for (unsigned i = 0; i < 16; ++i) os2.palette.push_back({static_cast<std::uint8_t>(i * 16), 0x80, static_cast<std::uint8_t>(255 - i)});
        os2.pixel_data = test::bmp_rows(16, 3, 4, [](unsigned x, unsigned y) { return (x + y) % 16; });
        seed("bmp-os2", custom, test::raw_bmp(os2));
    }
    {
        test::RawBmp rle;
        rle.width = 16;
        rle.height = 4;
        rle.bits = 8;
        rle.compression = 1;
        rle.palette.assign(256, {0x10, 0x20, 0x30});
        // Row 0 gets four pixels of 7, then 1 2 3 4 literally. After the line end, 0 2 3 1 moves
        // three right and one row on, skipping row 1. Nine pixels of 9 follow from column 3 of row
        // 2, then row 3 is filled with 200, and 0 1 ends the picture.
        rle.pixel_data = {4, 7, 0, 4, 1, 2, 3, 4, 0, 0, 0, 2, 3, 1, 9, 9, 0, 0, 16, 200, 0, 1};
        seed("bmp-rle8", plain, test::raw_bmp(rle));
        rle.bits = 4;
        rle.compression = 2;
        rle.palette.resize(16);
        // The run 5, 0x12 alternates its two nibbles: 1 2 1 2 1. The literal 0 3 takes three
        // nibbles, A B C, from two bytes. The move then leads to column 4 of row 2, where 3 and 4
        // are drawn; row 3 gets no pixels.
        rle.pixel_data = {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 2, 1, 1, 2, 0x34, 0, 1};
        seed("bmp-rle4", custom, test::raw_bmp(rle));
    }
    {
        test::BmpPlan palette;
        palette.width = 24;
        palette.height = 4;
        palette.bits_per_pixel = 8;
        palette.palette.clear();
        for (int i = 0; i < 256; ++i)
            palette.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0x40, 0});
        for (int i = 0; i < 96; ++i) palette.pixels.push_back(static_cast<std::uint8_t>(100 + i % 12));
        seed("bmp-palette-custom", custom, test::make_bmp(palette));
    }
    // PNG: every colour type at a few depths, one interlaced.
    struct Png {
        const char* name;
        unsigned type, depth;
        bool interlaced;
    };
    // The type is PNG's own colour type number. The interlaced ones are png-grey16, png-palette8
    // and png-rgba8.
    for (const Png& p : {Png{"png-grey1", 0, 1, false}, Png{"png-grey16", 0, 16, true}, Png{"png-rgb8", 2, 8, false},
                         Png{"png-rgb16", 2, 16, false}, Png{"png-palette2", 3, 2, false}, Png{"png-palette8", 3, 8, true},
                         Png{"png-grey-alpha8", 4, 8, false}, Png{"png-rgba8", 6, 8, true}, Png{"png-rgba16", 6, 16, false}}) {
        test::PngPlan plan{19, 7, p.type, p.depth, p.interlaced, {}, {}, {}};
        const unsigned channels = p.type == 2 ? 3 : p.type == 4 ? 2 : p.type == 6 ? 4 : 1;
        // Samples are counted in bits over the whole picture and rounded up: 19 * 7 = 133 one-bit
        // samples need 17 bytes. The second argument differs for each entry of the list, so no two
        // share their data.
        plan.raw = random_bytes((19 * 7 * channels * p.depth + 7) / 8, p.type * 17 + p.depth);
        if (p.type == 3)
            for (unsigned i = 0; i < (1u << p.depth); ++i)
                plan.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3), 0x99, static_cast<std::uint8_t>(255 - i)});
        // The transparent colour is taken from the first three samples, so at least the first
        // pixel matches it.
        if (p.type == 2 && p.depth == 8) plan.key = {plan.raw[0], plan.raw[1], plan.raw[2]};
        // Depth is tested first, so 16-bit pictures get all the options; of the rest, palette
        // pictures get the custom palette and the others fit with dither.
        seed(p.name, p.depth == 16 ? all : p.type == 3 ? custom : fit_dither, test::png_file(plan));
    }
    // The segment length 0x10 promises 16 bytes including itself, but the file stops after six of
    // them.
    seed("jpeg-start", plain, {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'});
}

void lh5_seeds(const fs::path& dir) {
    // The mode byte goes in front of the data, so even the empty seed is one byte long.
    auto seed = [&](const std::string& name, std::uint8_t mode, const Bytes& data) {
        Bytes in{mode};
        in.insert(in.end(), data.begin(), data.end());
        save(dir, name, in);
    };
    seed("empty", 0, {});
    seed("one", 0, {0x41});
    seed("two", 3, {0x41, 0x42});
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\n"};
    // The fixed seed and the plain remainder give the same text on each platform; a standard
    // distribution could pick differently from one library to another.
    std::mt19937 rng(12);
    Bytes text;
    // Whole words are added, so the text can end up to five bytes past 20000. It must stay longer
    // than the 9000 bytes taken from it below.
    while (text.size() < 20000) {
        const std::string w = words[rng() % 8];
        text.insert(text.end(), w.begin(), w.end());
    }
    seed("text", 5, text);
    seed("random", 0, random_bytes(9000, 13));
    seed("zeros", 200, Bytes(12000, 0));
    Bytes mixed = random_bytes(3000, 14);
    mixed.insert(mixed.end(), text.begin(), text.begin() + 9000);
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 5000);
    seed("mixed", 1, mixed);
}

// Payloads of the encoder and the built-in blank logo.
void lh5_decode_seeds(const fs::path& dir) {
    lh5::Compressor compressor;
    auto seed = [&](const std::string& name, const Bytes& data) {
        MemorySource source(data, "data");
        VectorSink sink;
        // The compressor is reused from seed to seed, but the sink is new each time, so a file
        // holds one payload. No mode byte is put in front, unlike in lh5_seeds.
        compressor.compress(source, sink);
        save(dir, name, sink.bytes);
    };
    seed("empty", {});
    seed("one", {0x41});
    seed("two", {0x41, 0x42});
    static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dog\n"};
    std::mt19937 rng(15);
    Bytes text;
    while (text.size() < 30000) {
        const std::string w = words[rng() % 8];
        text.insert(text.end(), w.begin(), w.end());
    }
    seed("text", text);
    seed("random", random_bytes(5000, 16));
    Bytes mixed = random_bytes(2000, 17);
    mixed.insert(mixed.end(), text.begin(), text.begin() + 6000);
    for (int i = 0; i < 3000; ++i) mixed.push_back(mixed[mixed.size() - 1 - static_cast<std::size_t>(i % 13)]);
    seed("mixed", mixed);
    // This payload is already compressed, so it goes to save directly and not through the seed
    // helper.
    save(dir, "dark", Bytes(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <dir>\n");
        return 1;
    }
    try {
        const fs::path root = argv[1];
        // The subdirectories carry the targets' names, and the steps do not depend on each other.
        // An error in one stops those after it but leaves the files already written.
        module_seeds(root / "fuzz_module");
        usercode_seeds(root / "fuzz_usercode");
        bmp_seeds(root / "fuzz_bmp");
        picture_seeds(root / "fuzz_picture");
        lh5_seeds(root / "fuzz_lh5");
        lh5_decode_seeds(root / "fuzz_lh5_decode");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
}
