#pragma once

// A plain model of how the tool finds and rewrites the structures of a ROM
// image, written from the image formats alone and working on a whole image in
// memory. The fuzz targets and the CLI mutation test check the tool's choices,
// exit codes and output images against it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace zozo::test::model {

using Bytes = std::vector<std::uint8_t>;

// How a step ends, with the exit code the tool gives it.
enum class Outcome : int {
    Ok = 0,
    Usage = 1,           // option values rejected
    FileError = 2,       // a read past the end of the ROM file
    RomContent = 4,      // structure missing or corrupted
    InvalidInput = 6,    // does not fit, invalid module file
    Decompression = 7,   // unknown compression method
};

inline std::uint32_t le32(const Bytes& b, std::uint64_t pos) {
    return static_cast<std::uint32_t>(b[pos]) | static_cast<std::uint32_t>(b[pos + 1]) << 8 |
           static_cast<std::uint32_t>(b[pos + 2]) << 16 | static_cast<std::uint32_t>(b[pos + 3]) << 24;
}

inline void put_le32(Bytes& b, std::uint64_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[pos + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint8_t sum8(const std::uint8_t* p, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<std::uint8_t>(s);
}

// ---- Module chain -------------------------------------------------------

struct ModuleChoice {
    Outcome outcome = Outcome::RomContent;
    std::uint32_t pos = 0;  // header of the chosen module, when Ok
};

// Restated here on purpose rather than taken from rom/address.hpp: the model
// is an independent oracle of the address rule.
inline std::uint32_t address_mask(std::uint32_t rom_size) { return (rom_size & 0xFFFF0000u) - 1u; }

// The control block the chain starts at, byte by byte: a "B" is compared
// with the five bytes after it, and a block whose pointer maps to 0 is
// skipped as a whole. `chain` is its pointer masked (0 where none is found).
struct ControlSearch {
    Outcome outcome = Outcome::Ok;
    std::optional<std::uint64_t> offset;
    std::uint32_t chain = 0;
};

inline ControlSearch find_control(const Bytes& rom) {
    const std::uint64_t size = rom.size();
    const std::uint32_t mask = address_mask(static_cast<std::uint32_t>(size));
    static const char rest[] = "DORIZ";
    std::uint64_t counter = 0;
    while (counter < size) {
        if (rom[counter] == 'B') {
            if (counter + 6 > size) return {Outcome::FileError, std::nullopt, 0};
            if (std::memcmp(&rom[counter + 1], rest, 5) == 0) {
                if (counter + 128 > size) return {Outcome::FileError, std::nullopt, 0};
                const std::uint32_t chain = le32(rom, counter + 119) & mask;
                if (chain != 0) return {Outcome::Ok, counter, chain};
                counter += 128;
                continue;
            }
        }
        ++counter;
    }
    return {};
}

// `type` is 'L' (logo, for DARK and LOGO) or 'R' (VGA BIOS).
inline ModuleChoice choose_module(const Bytes& rom, std::uint8_t type) {
    const std::uint64_t size = rom.size();
    const std::uint32_t mask = address_mask(static_cast<std::uint32_t>(size));
    const ControlSearch control = find_control(rom);
    if (control.outcome != Outcome::Ok) return {control.outcome};
    std::uint32_t chain = control.chain;

    // The walk, bounded by the number of headers the file has room for.
    const std::uint64_t max_steps = size / 27;
    for (std::uint64_t step = 0; chain != 0 && step < max_steps; ++step) {
        if (std::uint64_t{chain} + 27 > size) return {Outcome::FileError};
        const std::uint8_t method = rom[chain + 10];
        if (rom[chain + 8] == type) {
            if (method == 0) {
                const std::uint32_t n = std::min<std::uint32_t>(le32(rom, chain + 15), 65512);
                if (std::uint64_t{chain} + 27 + n > size) return {Outcome::FileError};
            } else if (method != 5) {
                return {Outcome::Decompression};
            }
            if (type != 'R' || le32(rom, chain + 23) == 0x8000) return {Outcome::Ok, chain};
        }
        chain = le32(rom, chain) & mask;
    }
    return {Outcome::RomContent};
}

// Whether a payload of `payload_size` bytes can replace the module at `pos`.
inline bool payload_fits(const Bytes& rom, std::uint32_t pos, std::uint64_t payload_size) {
    const std::uint32_t footprint = le32(rom, pos + 23);
    return payload_size <= footprint && std::uint64_t{pos} + 27 + footprint <= rom.size();
}

// The image after the module at `pos` got `payload` (expanding to `expanded` bytes).
inline Bytes replaced_module(const Bytes& rom, std::uint32_t pos, std::uint32_t expanded, const Bytes& payload) {
    Bytes out = rom;
    const std::uint32_t footprint = le32(rom, pos + 23);
    out[pos + 10] = 5;
    put_le32(out, pos + 15, expanded);
    put_le32(out, pos + 19, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), out.begin() + pos + 27);
    std::fill(out.begin() + pos + 27 + static_cast<std::ptrdiff_t>(payload.size()),
              out.begin() + pos + 27 + footprint, std::uint8_t{0xFF});
    return out;
}

// ---- Usercode area ------------------------------------------------------

struct AreaScan {
    Outcome outcome = Outcome::RomContent;
    std::uint32_t area_start = 0;
    std::uint32_t data_end = 0;
    std::uint32_t end_entry_pos = 0;
    std::int32_t available = 0;
};

inline AreaScan scan_area(const Bytes& rom) {
    const std::uint64_t size = rom.size();
    static const std::uint8_t inverse[4] = {0xAA, 0xB7, 0xB6, 0xBB};
    for (std::uint64_t p = 0; p < size; ++p) {
        if (rom[p] != 'U') continue;
        if (p + 4 > size) return {Outcome::FileError};
        if (rom[p + 1] != 'H' || rom[p + 2] != 'I' || rom[p + 3] != 'D') continue;
        if (p < 4) return {Outcome::FileError};  // the header would start before the file
        const std::uint64_t a = p - 4;
        if (a + 16 > size) return {Outcome::FileError};
        if (std::memcmp(&rom[a + 8], inverse, 4) != 0 || rom[a] != 0 || sum8(&rom[a], 16) != 0) continue;

        AreaScan scan;
        scan.area_start = static_cast<std::uint32_t>(a);
        scan.data_end = scan.area_start + 16;
        std::uint32_t e = scan.area_start + le32(rom, a + 12) - 32;
        for (;;) {
            if (std::uint64_t{e} + 32 > size) return {Outcome::FileError};
            if (rom[e] != 0 || sum8(&rom[e], 32) != 0) return {Outcome::RomContent};
            if (rom[e + 4] == 'E' && rom[e + 5] == 'O' && rom[e + 6] == 'F' && rom[e + 7] == 0) {
                scan.end_entry_pos = e;
                scan.available = static_cast<std::int32_t>(e - 32 - scan.data_end);
                scan.outcome = Outcome::Ok;
                return scan;
            }
            const std::uint32_t end = scan.area_start + le32(rom, e + 8) + le32(rom, e + 12);
            e -= 32;
            scan.data_end = std::max(scan.data_end, end);
            if (e <= 32) return {Outcome::RomContent};
        }
    }
    return {Outcome::RomContent};
}

// The values given for a new module (what the command line says; zero means
// "not given" where a default exists).
struct NewModule {
    std::array<std::uint8_t, 4> id{{' ', ' ', ' ', ' '}};
    std::uint8_t revision = 0, exec_type = 0, load_time = 5, exec_time = 0;
    std::uint32_t load_address = 0, entry_point = 0;
};

struct AddResult {
    Outcome outcome = Outcome::RomContent;
    Bytes image;  // when Ok
};

// Adding `module` (the module file's bytes) to the image.
inline AddResult add_module(const Bytes& rom, const Bytes& module, NewModule m) {
    const AreaScan scan = scan_area(rom);
    if (scan.outcome != Outcome::Ok) return {scan.outcome, {}};
    const std::uint64_t s = module.size();
    if (m.exec_type == 0) {
        if (module.size() < 3) return {Outcome::FileError, {}};  // its first 3 bytes cannot be read
        if (module[0] != 0x55 || module[1] != 0xAA || s % 2048 != 0 || module[2] * 512u != s)
            return {Outcome::InvalidInput, {}};
        if (sum8(module.data(), module.size()) != 0) return {Outcome::InvalidInput, {}};
        if (m.entry_point == 0) m.entry_point = 3;
    } else if (m.exec_type == 1 || m.exec_type == 4) {
        if (m.load_address == 0) m.load_address = 0x7C00;
    } else {
        return {Outcome::Usage, {}};
    }
    if (scan.available < 0 || s > static_cast<std::uint64_t>(scan.available)) return {Outcome::InvalidInput, {}};
    if (m.entry_point >= s) return {Outcome::Usage, {}};
    if (m.load_time > 9 || m.exec_time > 9) return {Outcome::Usage, {}};

    const std::uint64_t d = scan.data_end, e = scan.end_entry_pos;
    // Positions that wrapped past 4 GiB cannot be written.
    if (d + s + 32 > e) return {Outcome::InvalidInput, {}};

    Bytes out = rom;
    std::copy(module.begin(), module.end(), out.begin() + static_cast<std::ptrdiff_t>(d));
    std::copy(rom.begin() + static_cast<std::ptrdiff_t>(e), rom.begin() + static_cast<std::ptrdiff_t>(e + 32),
              out.begin() + static_cast<std::ptrdiff_t>(e - 32));
    std::uint8_t* desc = &out[e];
    std::memset(desc, 0, 32);
    std::memcpy(desc + 4, m.id.data(), 4);
    put_le32(out, e + 8, scan.data_end - scan.area_start);
    put_le32(out, e + 12, static_cast<std::uint32_t>(s));
    desc[16] = m.revision;
    desc[17] = m.load_time;
    desc[18] = m.exec_time;
    desc[19] = m.exec_type;
    put_le32(out, e + 20, m.load_address);
    put_le32(out, e + 24, m.entry_point);
    desc[1] = static_cast<std::uint8_t>(0 - sum8(desc, 32));
    return {Outcome::Ok, std::move(out)};
}

// ---- Taking a usercode module out -------------------------------------------

// The descriptors of a sound area, read from the top down, and where the
// module whose ID and place among those of that ID (from 1; 0: the only
// one) is chosen.
struct Descriptors {
    Outcome outcome = Outcome::RomContent;
    AreaScan scan{};
    std::vector<std::uint32_t> positions{};  // every descriptor's, the end descriptor's last
    std::size_t chosen = 0;                  // index into positions
};

inline Descriptors find_descriptors(const Bytes& rom, const std::array<std::uint8_t, 4>& id, std::uint32_t at) {
    Descriptors d;
    d.scan = scan_area(rom);
    if (d.scan.outcome != Outcome::Ok) return {d.scan.outcome};
    const std::uint32_t top = d.scan.area_start + le32(rom, d.scan.area_start + 12) - 32;
    std::vector<std::size_t> matching;
    for (std::uint32_t e = top;; e -= 32) {
        d.positions.push_back(e);
        if (e == d.scan.end_entry_pos) break;
        if (std::memcmp(&rom[e + 4], id.data(), 4) == 0) matching.push_back(d.positions.size() - 1);
    }
    if (matching.empty() || (at == 0 && matching.size() > 1) || at > matching.size()) return {Outcome::RomContent};
    d.chosen = matching[at == 0 ? 0 : at - 1];
    d.outcome = Outcome::Ok;
    return d;
}

// The IDs of a sound area's modules from the top down; none when the scan fails.
inline std::vector<std::array<std::uint8_t, 4>> module_ids(const Bytes& rom) {
    const AreaScan scan = scan_area(rom);
    std::vector<std::array<std::uint8_t, 4>> ids;
    if (scan.outcome != Outcome::Ok) return ids;
    for (std::uint32_t e = scan.area_start + le32(rom, scan.area_start + 12) - 32; e != scan.end_entry_pos; e -= 32)
        ids.push_back({rom[e + 4], rom[e + 5], rom[e + 6], rom[e + 7]});
    return ids;
}

// GETUSER: the module's bytes.
struct ModuleBytes {
    Outcome outcome = Outcome::RomContent;
    Bytes data{};
};

inline ModuleBytes module_bytes(const Bytes& rom, const std::array<std::uint8_t, 4>& id, std::uint32_t at = 0) {
    const Descriptors d = find_descriptors(rom, id, at);
    if (d.outcome != Outcome::Ok) return {d.outcome};
    const std::uint32_t e = d.positions[d.chosen];
    const std::uint64_t pos = static_cast<std::uint32_t>(d.scan.area_start + le32(rom, e + 8));
    const std::uint64_t size = le32(rom, e + 12);
    if (pos + size > rom.size()) return {Outcome::FileError};
    return {Outcome::Ok, Bytes(rom.begin() + static_cast<std::ptrdiff_t>(pos),
                               rom.begin() + static_cast<std::ptrdiff_t>(pos + size))};
}

// DELUSER: the image without the module. Refused (RomContent) where the
// module's data do not lie between the area header and the end descriptor,
// overlap another module's, or where module data that would move, or the
// data's end, reach past the end descriptor.
inline AddResult remove_module(const Bytes& rom, const std::array<std::uint8_t, 4>& id, std::uint32_t at = 0) {
    const Descriptors d = find_descriptors(rom, id, at);
    if (d.outcome != Outcome::Ok) return {d.outcome, {}};
    const std::uint64_t a = d.scan.area_start, end_entry = d.scan.end_entry_pos, data_end = d.scan.data_end;
    const auto start_of = [&](std::uint32_t e) { return std::uint64_t{static_cast<std::uint32_t>(a + le32(rom, e + 8))}; };
    const std::uint32_t removed = d.positions[d.chosen];
    const std::uint64_t from = start_of(removed), size = le32(rom, removed + 12), to = from + size;
    if (data_end > end_entry || from < a + 16 || to > end_entry) return {Outcome::RomContent, {}};

    Bytes out = rom;
    // The descriptors that stay, top first, Offset lowered where their data lie above the gap.
    std::vector<std::array<std::uint8_t, 32>> kept;
    for (std::size_t i = 0; i + 1 < d.positions.size(); ++i) {
        if (i == d.chosen) continue;
        const std::uint32_t e = d.positions[i];
        std::array<std::uint8_t, 32> desc;
        std::copy(rom.begin() + e, rom.begin() + e + 32, desc.begin());
        const std::uint64_t pos = start_of(e), end = pos + le32(rom, e + 12);
        if ((pos < to && end > from && end > pos && size > 0) || (pos > from && pos < to)) return {Outcome::RomContent, {}};
        if (pos >= to) {
            if (end > end_entry) return {Outcome::RomContent, {}};
            Bytes field(desc.begin(), desc.end());
            put_le32(field, 8, le32(field, 8) - static_cast<std::uint32_t>(size));
            field[1] = 0;
            field[1] = static_cast<std::uint8_t>(0 - sum8(field.data(), 32));
            std::copy(field.begin(), field.end(), desc.begin());
        }
        kept.push_back(desc);
    }
    std::array<std::uint8_t, 32> end_desc;
    std::copy(rom.begin() + d.positions.back(), rom.begin() + d.positions.back() + 32, end_desc.begin());
    kept.push_back(end_desc);

    // The data above the gap close it; the bytes freed at the top become 0xFF.
    std::copy(rom.begin() + static_cast<std::ptrdiff_t>(to), rom.begin() + static_cast<std::ptrdiff_t>(data_end),
              out.begin() + static_cast<std::ptrdiff_t>(from));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(data_end - size), out.begin() + static_cast<std::ptrdiff_t>(data_end),
              0xFF);
    // The descriptors from the top down, then 0xFF where the lowest one stood.
    for (std::size_t i = 0; i < kept.size(); ++i) std::copy(kept[i].begin(), kept[i].end(), out.begin() + d.positions[i]);
    std::fill(out.begin() + d.positions.back(), out.begin() + d.positions.back() + 32, 0xFF);
    return {Outcome::Ok, std::move(out)};
}

}  // namespace zozo::test::model
