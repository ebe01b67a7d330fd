// Writes examples/sample.rom: a 256 KiB system BIOS image of this family with
// a control block, a chain of five modules (a logo module with a compressed
// logo, a VGA BIOS module of footprint 0x8000 among them) and a usercode area
// holding one option ROM.
//
//   make_sample_rom <logo.bmp> <output.rom>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/failure.hpp"
#include "core/image_reader.hpp"
#include "logo/picture_convert.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/usercode_image.hpp"

namespace {

using namespace zozo;
using test::ModulePlan;

constexpr std::uint32_t image_size = 0x40000;

// Deterministic stand-in bytes with some repetition, like code and tables.
std::vector<std::uint8_t> filler(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (i % 64 < 40) ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>(i % 64);
    }
    return out;
}

std::vector<std::uint8_t> text_bytes(const std::string& text, std::size_t repeat) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < repeat; ++i) out.insert(out.end(), text.begin(), text.end());
    return out;
}

std::vector<std::uint8_t> logo_pgx(const std::string& bmp_path) {
    const std::vector<std::uint8_t> bmp = test::read_file(bmp_path);
    return logo::convert_picture_to_pgx(bmp, {}).pgx.encode();
}

// A compressed module; `expanded` is the data's length.
ModulePlan packed(std::uint32_t offset, std::uint16_t id, std::uint32_t dest, std::uint32_t footprint,
                  const std::vector<std::uint8_t>& data) {
    ModulePlan m;
    m.offset = offset;
    m.id = id;
    m.b = 1;
    m.ver = {'1', '4'};
    m.sz = 1;
    m.method = 5;
    m.dest = dest;
    m.expanded = static_cast<std::uint32_t>(data.size());
    m.footprint = footprint;
    m.payload = test::lh5_payload(data);
    if (m.payload.size() > footprint) throw std::runtime_error("sample module does not fit its footprint");
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample_rom <logo.bmp> <output.rom>\n");
        return 1;
    }
    try {
        const std::string out_path = argv[2];

        test::RomPlan plan;
        plan.size = image_size;
        plan.control_block = 0x3E000;

        // A stand-in VGA BIOS: an option ROM of 24 KiB.
        std::vector<std::uint8_t> vga = test::make_option_rom(48, 0x90);
        const std::vector<std::uint8_t> vga_code = filler(0x3000, 7);
        std::copy(vga_code.begin(), vga_code.end(), vga.begin() + 0x40);
        vga.back() = 0;
        std::uint8_t sum = 0;
        for (std::uint8_t b : vga) sum = static_cast<std::uint8_t>(sum + b);
        vga.back() = static_cast<std::uint8_t>(0 - sum);

        // Each module takes 27 + FootPr bytes; the next one starts behind them.
        ModulePlan acpi = packed(0x00400, 0x4101, 0x000E0000, 0x1BE0,
                                 text_bytes("RSDT XSDT FACP APIC DSDT SSDT HPET MCFG ", 96));
        ModulePlan microcode;  // stored, not compressed
        microcode.offset = 0x02000;
        microcode.id = 0x4300;
        microcode.ver = {'1', '4'};
        microcode.method = 0;
        microcode.dest = 0x000D0000;
        microcode.payload = filler(0x0800, 3);
        microcode.expanded = 0x0800;
        microcode.footprint = 0x1000;
        ModulePlan logo = packed(0x04000, 0x4C00, 0x00000000, 0xA000,
                                 logo_pgx(argv[1]));
        ModulePlan vga_module = packed(0x10000, 0x5200, 0x000C0000, 0x8000, vga);
        ModulePlan main_code = packed(0x18020, 0x4D00, 0x000F0000, 0xFFC0, filler(0x14000, 11));
        plan.modules = {acpi, microcode, logo, vga_module, main_code};

        std::vector<std::uint8_t> image = test::make_rom(plan);

        test::UsercodeModulePlan user;
        user.id = {'N', 'I', 'C', '1'};
        user.data = test::make_option_rom(4, 0xCB);
        user.load_time = 5;
        user.exec_time = 6;
        user.exec_type = 0;
        user.load_address = 0x000C8000;
        user.entry_point = 3;
        test::put_usercode_area(image, 0x28000, 0x8000, {user});

        // Boot block: a far jump at the reset vector, then the build date.
        const std::uint8_t reset[] = {0xEA, 0x5B, 0xE0, 0x00, 0xF0, '0', '1', '/', '0', '1', '/', '0', '1', 0x00, 0xFC};
        std::copy(std::begin(reset), std::end(reset), image.end() - 16);

        std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) throw std::runtime_error("cannot write " + out_path);
        std::printf("%s: logo payload %zu of 0x%X bytes, VGA payload %zu of 0x8000 bytes\n", out_path.c_str(),
                    logo.payload.size(), logo.footprint, vga_module.payload.size());
        return 0;
    } catch (const zozo::Error&) {
        const zozo::test::Failure f = zozo::test::current_failure();
        std::fprintf(stderr, "make_sample_rom: %s %s\n", f.file_name().c_str(), f.message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample_rom: %s\n", e.what());
        return 1;
    }
}
