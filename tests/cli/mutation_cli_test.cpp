// Mutated ROM images and BMPs through every function of the real binary:
// flipped bytes, truncations, pointers and sizes set to extreme or looping
// values, decoy signatures. No run may crash or hang, every exit code is one
// of 0, 1, 2, 3, 4, 6, 7, no work file or unfinished output is left, the
// inputs stay unchanged, and every output has the ROM's length and equals it
// outside the replaced or added bytes. For the ROM mutants the exit code and
// the output are those of the reference model. The seed is fixed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/supervised_process.hpp"
#include "fuzz/reference_model.hpp"
#include "core/image_reader.hpp"
#include "lh5/decoder.hpp"
#include "support/palette_bmp_converter.hpp"
#include "logo/blank_logo.hpp"
#include "support/bmp_writer.hpp"
#include "support/lh5_payload.hpp"
#include "support/process.hpp"
#include "support/rom_image.hpp"
#include "support/test_data.hpp"
#include "support/usercode_image.hpp"

namespace zozo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::uint32_t rom_size = 0x20000;
constexpr std::uint32_t control_block = 0x1F000;
// File offsets of the module headers: [1] is the logo module, [2] the VGA module of the wrong
// footprint and [3] the right one, which the mutations and the checks in the test address by
// index. Each module's 27-byte header plus footprint ends before the next offset, for example
// 0x0400 + 27 + 0x3000 = 0x341B before 0x3800.
constexpr std::array<std::uint32_t, 5> headers = {0x0100, 0x0400, 0x3800, 0x4900, 0xD000};
constexpr std::uint32_t area = 0x10000;
constexpr std::uint32_t area_space = 0x8000;
constexpr int rom_mutants = 160;
constexpr int bmp_mutants = 120;

// 128 KiB: a chain of five modules (a stored logo module, a VGA BIOS module
// of the wrong footprint before the right one) and a usercode area with an
// option ROM and a boot loader.
Bytes base_rom() {
    RomPlan plan;
    plan.size = rom_size;
    plan.control_block = control_block;
    plan.modules = {ModulePlan{.offset = headers[0],
                               .id = 0x4101,
                               .method = 5,
                               .expanded = 700,
                               .footprint = 0x200,
                               .payload = random_bytes(40, 1)},
                    ModulePlan{.offset = headers[1],
                               .id = 0x4C00,
                               .method = 0,
                               .expanded = 0x300,
                               .footprint = 0x3000,
                               .payload = random_bytes(0x300, 2)},
                    ModulePlan{.offset = headers[2],
                               .id = 0x5200,
                               .method = 5,
                               .expanded = 0x4000,
                               .footprint = 0x1000,
                               .payload = random_bytes(0x100, 3)},
                    ModulePlan{.offset = headers[3],
                               .id = 0x5200,
                               .method = 5,
                               .expanded = 0x8000,
                               .footprint = 0x8000,
                               .payload = random_bytes(0x200, 4)},
                    ModulePlan{.offset = headers[4],
                               .id = 0x4D00,
                               .method = 5,
                               .expanded = 0x1000,
                               .footprint = 0x800,
                               .payload = random_bytes(0x100, 5)}};
    Bytes image = make_rom(plan);
    UsercodeModulePlan nic;
    nic.id = {'N', 'I', 'C', '1'};
    nic.data = make_option_rom(4, 0xCB);
    nic.exec_type = 0;
    UsercodeModulePlan boot;
    boot.id = {'B', 'O', 'O', 'T'};
    boot.data = random_bytes(200, 6);
    boot.exec_type = 4;
    put_usercode_area(image, area, area_space, {nic, boot});
    return image;
}

Bytes base_bmp() {
    BmpPlan plan;
    plan.width = 64;
    plan.height = 32;
    plan.palette = vga_palette();
    for (int i = 0; i < 64 * 32; ++i) plan.pixels.push_back(static_cast<std::uint8_t>((i / 5 + i / 64) % 16));
    return make_bmp(plan);
}

// ---- Mutations ------------------------------------------------------------

class Mutator {
public:
    // The one generator supplies every choice, so adding or removing a draw changes the mutants
    // after it.
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    // Takes the remainder directly, whose result is the same with each standard library, unlike
    // that of the distribution classes. A range of 0 gives 0 instead of dividing by zero.
    std::uint32_t below(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(rng_() % n); }
    template <class T, std::size_t N>
    T pick(const std::array<T, N>& a) { return a[below(N)]; }

    // Values at the limits of a size or address: around the 27-byte module header, the sign bit,
    // the top of the address range and the current file size. For a size of 0x20000 the last group
    // is 0x1FFE5, 0x1FFFF, 0x20000 and 0x20001; with a size below 27, size - 27 wraps to a large
    // number.
    std::uint32_t extreme(std::uint32_t size) {
        const std::array<std::uint32_t, 14> values = {0,          1,          26,        27,         0x7FFFFFFF,
                                                      0x80000000, 0xFFFFFFFF, 0xFFFFFFE0, size,       size - 1,
                                                      size - 27,  size + 1,   0xFFFF,     static_cast<std::uint32_t>(rng_())};
        return pick(values);
    }

    // Writes nothing when the four bytes do not all fit, since an earlier step may have cut the
    // image short of the field.
    static void put32(Bytes& b, std::size_t pos, std::uint32_t v) {
        if (pos + 4 <= b.size()) model::put_le32(b, pos, v);
    }

    // Makes the 8-bit sum of `count` bytes at `pos` zero again through the byte at `pos + chk`.
    static void fix_checksum(Bytes& b, std::size_t pos, std::size_t count, std::size_t chk) {
        // The byte is zeroed before the sum, so its old value does not count. If the others add up
        // to 0x35, it becomes 0xCB, and 0x35 + 0xCB = 0x100 is 0 in 8 bits.
        if (pos + count > b.size()) return;
        b[pos + chk] = 0;
        b[pos + chk] = static_cast<std::uint8_t>(0 - model::sum8(&b[pos], count));
    }

    // Applies one to three steps in turn to the same image, so a step can meet what an earlier one
    // left, such as a cut. The joined descriptions go into the failure messages.
    std::string mutate_rom(Bytes& rom) {
        std::string what;
        const int steps = 1 + static_cast<int>(below(3));
        for (int i = 0; i < steps; ++i) {
            if (!what.empty()) what += "; ";
            what += rom_step(rom);
        }
        return what;
    }

    std::string mutate_bmp(Bytes& bmp) {
        std::string what;
        const int steps = 1 + static_cast<int>(below(2));
        for (int i = 0; i < steps; ++i) {
            if (!what.empty()) what += "; ";
            what += bmp_step(bmp);
        }
        return what;
    }

private:
    std::string rom_step(Bytes& rom) {
        const auto size = static_cast<std::uint32_t>(rom.size());
        // The image ends at 4 GiB, so this is 0xFFFE0000 and header 1 at 0x0400 has the address
        // 0xFFFE0400. It is taken from the full length and stays the same after a cut.
        const std::uint32_t top = 0u - rom_size;  // address of file offset 0
        const std::uint32_t space = area_space;
        // Descriptors of 32 bytes lie back from the end of the area, at 0x17FE0, 0x17FC0 and
        // 0x17FA0. The base image holds two usercode modules, so the third place is one beyond
        // them.
        const std::array<std::uint32_t, 3> descriptors = {area + space - 32, area + space - 64, area + space - 96};
        char text[160];
        switch (below(8)) {
        case 0: {  // flipped bytes anywhere
            const std::uint32_t n = 1 + below(6);
            // A mask of 1 to 255 is never 0, so each flip changes its byte, though a later one on
            // the same byte may undo it.
            for (std::uint32_t k = 0; k < n && size > 0; ++k) rom[below(size)] ^= static_cast<std::uint8_t>(1 + below(255));
            std::snprintf(text, sizeof text, "%u flipped bytes", n);
            return text;
        }
        case 1: {  // a byte of a structure
            const std::array<std::pair<std::uint32_t, std::uint32_t>, 8> regions = {{
                {control_block, 128}, {headers[0], 27}, {headers[1], 27}, {headers[3], 27},
                {area, 16}, {descriptors[0], 32}, {descriptors[1], 32}, {descriptors[2], 32}}};
            const auto [start, length] = pick(regions);
            const std::uint32_t pos = start + below(length);
            if (pos < size) rom[pos] = static_cast<std::uint8_t>(rng_());
            std::snprintf(text, sizeof text, "byte at 0x%X set", pos);
            return text;
        }
        case 2: {  // a chain pointer or module size set to an extreme value
            const std::uint32_t h = pick(headers);
            // Offsets in a module header: link 0, expanded size 15, compressed size 19, footprint
            // 23. The link stands twice and is drawn twice as often.
            const std::array<std::uint32_t, 5> fields = {0, 15, 19, 23, 0};
            const bool first = below(5) == 0;
            const std::uint32_t pos = first ? control_block + 119 : h + pick(fields);
            const std::uint32_t v = extreme(size);
            put32(rom, pos, v);
            std::snprintf(text, sizeof text, "u32 at 0x%X = 0x%X", pos, v);
            return text;
        }
        case 3: {  // a usercode size or position set to an extreme value, checksum often kept valid
            const bool header = below(3) == 0;
            const std::uint32_t d = pick(descriptors);
            const std::uint32_t pos = header ? area + 12 : d + (below(2) == 0 ? 8 : 12);
            const std::uint32_t v = extreme(size);
            put32(rom, pos, v);
            // Three times in four the checksum byte at offset 1 is recomputed, so that the bad
            // value is met in a structure whose checksum holds.
            const bool fix = below(4) != 0;
            if (fix) {
                if (header) fix_checksum(rom, area, 16, 1);
                else fix_checksum(rom, d, 32, 1);
            }
            std::snprintf(text, sizeof text, "usercode u32 at 0x%X = 0x%X%s", pos, v, fix ? " (checksum fixed)" : "");
            return text;
        }
        case 4: {  // module type or method
            const std::uint32_t h = pick(headers);
            const bool method = below(2) == 0;
            const std::array<std::uint8_t, 5> types = {'L', 'R', 'A', 0, 0xFF};
            const std::uint8_t v = method ? static_cast<std::uint8_t>(below(8)) : pick(types);
            if (h + 10 < size) rom[h + (method ? 10 : 8)] = v;
            std::snprintf(text, sizeof text, "%s of 0x%X = %u", method ? "method" : "type", h, v);
            return text;
        }
        case 5: {  // truncation
            // Among the cuts are the control block without its last byte or reduced to its
            // signature, the last descriptor without its last byte, a module header with no
            // payload, and a footprint 27 bytes short. The minimum with size keeps a cut from
            // lengthening an image already cut.
            const std::array<std::uint32_t, 8> cuts = {control_block + 127, control_block + 6,  area + space - 1,
                                                       headers[1] + 27,     headers[3] + 0x8000, size - 1,
                                                       below(size),         area + 3};
            const std::uint32_t cut = std::min(pick(cuts), size);
            rom.resize(cut);
            std::snprintf(text, sizeof text, "cut to 0x%X bytes", cut);
            return text;
        }
        case 6: {  // decoy signatures
            // A choice whose length test fails ends at the last branch's own test, and an image
            // too short for that one stays unchanged with an empty description.
            const std::uint32_t which = below(5);
            const char* name = "";
            if (which == 0 && size >= 6) {  // a control block early in the image
                // Below 0x100 the decoy comes ahead of the first module, and its pointer is 0 or
                // the address of a real header.
                const std::uint32_t pos = below(headers[0]);
                const char sig[] = "BDORIZ";
                for (int k = 0; k < 6 && pos + k < size; ++k) rom[pos + k] = static_cast<std::uint8_t>(sig[k]);
                put32(rom, pos + 119, below(2) ? 0 : top + pick(headers));
                name = "control block early";
            } else if (which == 1 && size >= 3) {  // a "B" among the last bytes
                // At most four bytes follow this B, too few for the rest of BDORIZ, so a search
                // has to stop at the end of the image. The remainder keeps the offset inside an
                // image of three or four bytes.
                rom[size - 1 - below(5) % size] = 'B';
                name = "B at the end";
            } else if (which == 2 && size >= 3) {  // a "U" among the last bytes
                rom[size - 1 - below(3) % size] = 'U';
                name = "U at the end";
            } else if (which == 3 && size >= 8) {  // "UHID" less than 4 bytes in
                const std::uint32_t pos = below(4);
                const char sig[] = "UHID";
                for (int k = 0; k < 4; ++k) rom[pos + k] = static_cast<std::uint8_t>(sig[k]);
                name = "UHID at the start";
            } else if (size >= area) {  // a valid area header before the real one
                // It lands from 0x8000 to 0x8FFF, inside the footprint of the right VGA module,
                // with an extreme space value. The resize holds the image at its length whatever
                // put_area_header did to it.
                RawAreaHeader h;
                h.space = extreme(size);
                const std::uint32_t pos = 0x8000 + below(0x1000);
                put_area_header(rom, pos, h);
                rom.resize(size);
                name = "decoy area header";
            }
            return name;
        }
        default: {  // the chain loops back to this or an earlier header
            // With i = 3 and j = 1 the chain runs 1, 2, 3, 1 and so on; j equal to i makes a
            // module point to itself.
            const std::uint32_t i = below(static_cast<std::uint32_t>(headers.size()));
            const std::uint32_t j = below(i + 1);
            put32(rom, headers[i], top + headers[j]);
            std::snprintf(text, sizeof text, "link of header %u points to header %u", i, j);
            return text;
        }
        }
    }

    std::string bmp_step(Bytes& bmp) {
        const auto size = static_cast<std::uint32_t>(bmp.size());
        char text[160];
        switch (below(4)) {
        case 0: {
            // Offsets of the 32-bit header fields: file size 2, pixel data 10, header size 14,
            // width 18, height 22, compression 30, colours used 46. The pixel data offset stands
            // twice and is drawn twice as often.
            const std::array<std::uint32_t, 8> fields = {2, 10, 14, 18, 22, 30, 46, 10};
            const std::array<std::uint32_t, 22> values = {0,   1,   4,     7,       8,       9,          16,
                                                          40,  108, 124,   479,     480,     481,        639,
                                                          640, 641, 0xFFFF, 0x10000, 0x10008, 0x7FFFFFFF, 0xFFFFFFF8,
                                                          size + 1};
            const std::uint32_t pos = pick(fields), v = pick(values);
            put32(bmp, pos, v);
            std::snprintf(text, sizeof text, "u32 at %u = 0x%X", pos, v);
            return text;
        }
        case 1: {
            const std::uint32_t pos = below(2) ? 26 : 28;
            const std::array<std::uint16_t, 6> values = {0, 1, 2, 8, 24, 0xFFFF};
            const std::uint16_t v = pick(values);
            if (pos + 2 <= size) {
                bmp[pos] = static_cast<std::uint8_t>(v);
                bmp[pos + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            std::snprintf(text, sizeof text, "u16 at %u = %u", pos, v);
            return text;
        }
        case 2: {
            // The fixed cuts end at or in the parts of the header: 14 is the file header, 54 adds
            // the 40-byte information header, and 117 is one byte less than those plus a 16-entry
            // palette.
            const std::array<std::uint32_t, 8> cuts = {0, 1, 2, 14, 30, 54, 117, below(size)};
            const std::uint32_t cut = std::min(pick(cuts), size);
            bmp.resize(cut);
            std::snprintf(text, sizeof text, "cut to %u bytes", cut);
            return text;
        }
        default: {
            const std::uint32_t n = 1 + below(8);
            for (std::uint32_t k = 0; k < n && size > 0; ++k)
                bmp[below(std::min<std::uint32_t>(size, 130))] ^= static_cast<std::uint8_t>(1 + below(255));
            std::snprintf(text, sizeof text, "%u flipped header bytes", n);
            return text;
        }
        }
    }

    std::mt19937 rng_;
};

// ---- Runs -----------------------------------------------------------------

struct Inputs {
    Bytes rom, bmp, vga, module, oprom;
};

struct Expectation {
    int code = 0;
    Bytes image;  // when code is 0
};

class MutationRuns {
public:
    MutationRuns() {
        vga_ = make_option_rom(4, 0x90);
        vga_payload_ = lh5_payload(vga_);
        module_ = random_bytes(100, 7);
        oprom_ = make_option_rom(4, 0x37);
        bmp_ = base_bmp();
        // The logo payload of the base BMP, converted and compressed in process.
        MemorySource bmp_source(bmp_, "logo.bmp");
        const Bytes pgx = convert_palette_bmp(bmp_source, {}).encode();
        pgx_size_ = static_cast<std::uint32_t>(pgx.size());
        logo_payload_ = lh5_payload(pgx);
    }

    const Bytes& bmp() const { return bmp_; }

    // Runs `args` in `dir` holding `inputs`; checks everything that holds for
    // every run and, when `expected` is given, the exit code and the output.
    // Returns the exit code.
    int run(const TempDir& dir, const std::vector<std::string>& args, const std::string& what,
            const std::map<std::string, const Bytes*>& inputs, const Expectation* expected,
            const std::function<void(const Bytes&)>& check_output = {}) {
        ++runs_;
        const ChildResult r = run_supervised(args, dir.path());
        const std::string context = what + "\n  zozo";
        std::string line = context;
        for (const auto& a : args) line += " " + a;
        EXPECT_FALSE(r.timed_out) << line;
        EXPECT_EQ(r.signal, 0) << line << "\n" << r.err;
        static const std::set<int> allowed = {0, 1, 2, 3, 4, 6, 7, 8};
        EXPECT_TRUE(allowed.count(r.exit_code)) << line << "\n  exit code " << r.exit_code << "\n" << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << line << "\n" << r.err;
        ++codes_[r.exit_code];

        std::vector<std::string> want;
        for (const auto& [name, bytes] : inputs) want.push_back(name);
        const bool writes_output = std::find(args.begin(), args.end(), "out.rom") != args.end();
        if (r.exit_code == 0 && writes_output) want.push_back("out.rom");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(dir.entries(), want) << line;
        for (const auto& [name, bytes] : inputs) {
            EXPECT_TRUE(read_file(dir / name) == *bytes) << line << "\n  " << name << " changed";
        }

        if (expected) {
            EXPECT_EQ(r.exit_code, expected->code) << line << "\n" << r.out;
        }
        if (r.exit_code == 0 && fs::exists(dir / "out.rom")) {
            const Bytes out = read_file(dir / "out.rom");
            EXPECT_EQ(out.size(), inputs.at("rom.bin")->size()) << line;
            if (expected && expected->code == 0) {
                EXPECT_EQ(first_difference(out, expected->image), "") << line;
            }
            if (check_output) check_output(out);
        }
        fs::remove(dir / "out.rom");
        return r.exit_code;
    }

    // Every function on one ROM mutant.
    void rom_mutant(const Bytes& rom, const std::string& what, int index) {
        TempDir dir;
        const Inputs in{rom, bmp_, vga_, module_, oprom_};
        write_file(dir / "rom.bin", in.rom);
        write_file(dir / "logo.bmp", in.bmp);
        write_file(dir / "vga.bin", in.vga);
        write_file(dir / "module.bin", in.module);
        write_file(dir / "oprom.bin", in.oprom);
        const std::map<std::string, const Bytes*> files = {{"rom.bin", &in.rom},
                                                           {"logo.bmp", &in.bmp},
                                                           {"vga.bin", &in.vga},
                                                           {"module.bin", &in.module},
                                                           {"oprom.bin", &in.oprom}};
        const std::string flag = index % 2 ? "-v" : "-s";
        const Bytes dark(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());

        auto replacement = [&](std::uint8_t type, const Bytes& payload, std::uint32_t expanded) {
            const model::ModuleChoice c = model::choose_module(rom, type);
            if (c.outcome != model::Outcome::Ok) return Expectation{static_cast<int>(c.outcome), {}};
            if (!model::payload_fits(rom, c.pos, 0)) return Expectation{6, {}};  // the module reaches past the end
            if (model::replace_overwrites(rom, c.pos)) return Expectation{8, {}};
            if (!model::payload_fits(rom, c.pos, payload.size())) return Expectation{6, {}};
            return Expectation{0, model::replaced_module(rom, c.pos, expanded, payload)};
        };
        Expectation e = replacement('L', dark, logo::blank_logo_size);
        run(dir, {"DARK", "rom.bin", "out.rom", flag}, what, files, &e);
        e = replacement('R', vga_payload_, static_cast<std::uint32_t>(vga_.size()));
        run(dir, {"VGA", "rom.bin", "vga.bin", "out.rom", flag}, what, files, &e);
        e = replacement('L', logo_payload_, pgx_size_);
        run(dir, {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b", flag}, what, files, &e);

        const model::AreaScan scan = model::scan_area(rom);
        e = Expectation{static_cast<int>(scan.outcome), {}};
        run(dir, {"USER", "rom.bin", flag}, what, files, &e);

        model::NewModule m;
        m.id = {'M', 'U', 'T', 'A'};
        const bool oprom = index % 4 == 3;
        m.exec_type = oprom ? 0 : 1;
        model::AddResult added = model::add_module(rom, oprom ? oprom_ : module_, m);
        e = Expectation{static_cast<int>(added.outcome), std::move(added.image)};
        run(dir, {"USER", "rom.bin", oprom ? "oprom.bin" : "module.bin", "out.rom", oprom ? "-etyp0" : "-etyp1",
                  "-idMUTA", flag},
            what, files, &e);
    }

    // LOGO with one BMP mutant on the intact ROM.
    void bmp_mutant(const Bytes& rom, const Bytes& bmp, const std::string& what, int index) {
        TempDir dir;
        write_file(dir / "rom.bin", rom);
        write_file(dir / "logo.bmp", bmp);
        const std::map<std::string, const Bytes*> files = {{"rom.bin", &rom}, {"logo.bmp", &bmp}};
        std::vector<std::string> args = {"LOGO", "rom.bin", "logo.bmp", "out.rom", "-b"};
        // The switch sets repeat every three mutants and -v every two, so six in a row go through
        // all combinations.
        if (index % 3 == 1) args.push_back("-lp");
        if (index % 3 == 2) {
            args.push_back("-lx600");
            args.push_back("-ly470");
        }
        if (index % 2) args.push_back("-v");
        const std::uint32_t pos = model::choose_module(rom, 'L').pos;
        // No Expectation is passed: a mutated BMP may convert or be refused, so the output is
        // checked against its own header fields instead.
        const int code = run(dir, args, what, files, nullptr, [&](const Bytes& out) {
            // The new payload decodes to a PGX image of the length it claims,
            // and everything outside the module is the ROM's.
            const std::uint32_t compressed = model::le32(out, pos + 19);
            ASSERT_LE(compressed, model::le32(rom, pos + 23));
            const Bytes payload(out.begin() + pos + 27, out.begin() + pos + 27 + compressed);
            const Bytes decoded = lh5::decode_payload(payload);
            EXPECT_EQ(decoded.size(), model::le32(out, pos + 15));
            ASSERT_GE(decoded.size(), 18u);
            EXPECT_TRUE(decoded[0] == 'P' && decoded[1] == 'G');
            // Rebuilt from the output's own size and payload, so a difference means a changed byte
            // elsewhere.
            EXPECT_EQ(first_difference(out, model::replaced_module(rom, pos, model::le32(out, pos + 15), payload)),
                      "");
        });
        // The ROM is intact and has a logo module, so what remains is success or code 6, for a
        // refused BMP or a payload that does not fit.
        EXPECT_TRUE(code == 0 || code == 6) << what << ": exit code " << code;
    }

    int runs() const { return runs_; }
    const std::map<int, int>& codes() const { return codes_; }

private:
    Bytes vga_, vga_payload_, module_, oprom_, bmp_, logo_payload_;
    std::uint32_t pgx_size_ = 0;
    int runs_ = 0;
    std::map<int, int> codes_;
};

TEST(MutationCli, MutatedImagesAndBmpsThroughEveryFunction) {
    const Bytes rom = base_rom();
    // Fatal checks that the base image is laid out as headers and area claim; otherwise the
    // mutations would miss the structures they are aimed at.
    ASSERT_EQ(model::choose_module(rom, 'L').pos, headers[1]);
    ASSERT_EQ(model::choose_module(rom, 'R').pos, headers[3]);
    ASSERT_EQ(model::scan_area(rom).area_start, area);

    MutationRuns runs;
    Mutator mutator(20241222);
    // The intact image first: every function succeeds on it.
    runs.rom_mutant(rom, "intact image", 0);
    // rom_mutant makes five runs, so this is five less the number that ended with 0. The code is
    // looked up with count first because at throws for a missing key.
    const int intact_failures = runs.codes().count(0) ? 5 - runs.codes().at(0) : 5;
    EXPECT_EQ(intact_failures, 0);

    // Stops at a fatal failure, such as an ASSERT in the output check; EXPECT failures let the
    // remaining mutants run.
    for (int i = 0; i < rom_mutants && !HasFatalFailure(); ++i) {
        Bytes mutant = rom;
        const std::string what = "ROM mutant " + std::to_string(i) + ": " + mutator.mutate_rom(mutant);
        runs.rom_mutant(mutant, what, i);
    }
    const Bytes sample_bmp = read_file(fs::path(ZOZO_SOURCE_DIR) / "examples" / "logo.bmp");
    for (int i = 0; i < bmp_mutants && !HasFatalFailure(); ++i) {
        Bytes bmp = i % 4 == 3 ? sample_bmp : runs.bmp();
        const std::string what = "BMP mutant " + std::to_string(i) + ": " + mutator.mutate_bmp(bmp);
        runs.bmp_mutant(rom, bmp, what, i);
    }

    std::string histogram;
    for (const auto& [code, count] : runs.codes()) {
        char item[32];
        std::snprintf(item, sizeof item, " %d:%d", code, count);
        histogram += item;
    }
    // The intact image is counted too: 161 ROM images with five runs each and 120 BMPs make 925
    // runs.
    std::printf("[ figures  ] %d ROM mutants and %d BMP mutants, %d runs; exit codes%s\n", rom_mutants + 1,
                bmp_mutants, runs.runs(), histogram.c_str());
}

}  // namespace
}  // namespace zozo::test
