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
    Verification = 8,    // the run would write over another structure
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

// The search for the first valid area header: Ok with its position, or the
// outcome of a search that reads past the end (FileError) or finds none.
struct AreaHeader {
    Outcome outcome = Outcome::RomContent;
    std::uint64_t start = 0;
};

inline AreaHeader find_area_header(const Bytes& rom) {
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
        return {Outcome::Ok, a};
    }
    return {};
}

inline AreaScan scan_area(const Bytes& rom) {
    const std::uint64_t size = rom.size();
    const AreaHeader found = find_area_header(rom);
    if (found.outcome != Outcome::Ok) return {found.outcome};
    const std::uint64_t a = found.start;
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

// Whether adding a module of `s` bytes where `scan` puts it would write over
// another structure (see the owners below).
inline bool add_overwrites(const Bytes& rom, const AreaScan& scan, std::uint64_t s);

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
    if (add_overwrites(rom, scan, s)) return {Outcome::Verification, {}};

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

// ---- Owners -------------------------------------------------------------

// The bytes [from, to) a structure owns, cut at the end of the image.
struct Span {
    std::uint64_t from = 0, to = 0;
};

inline bool overlap(Span a, Span b) { return a.from < a.to && b.from < b.to && a.from < b.to && b.from < a.to; }

// The headers the tool's walk meets, in chain order: from the first control
// block with a non-zero pointer to a link of 0, a header met before or one
// past the end. None where the control block search fails.
inline std::vector<std::uint32_t> chain_positions(const Bytes& rom) {
    std::vector<std::uint32_t> seen;
    const ControlSearch control = find_control(rom);
    if (control.outcome != Outcome::Ok || !control.offset) return seen;
    const std::uint32_t mask = address_mask(static_cast<std::uint32_t>(rom.size()));
    for (std::uint32_t p = control.chain; p != 0 && std::uint64_t{p} + 27 <= rom.size(); p = le32(rom, p) & mask) {
        if (std::find(seen.begin(), seen.end(), p) != seen.end()) break;
        seen.push_back(p);
    }
    return seen;
}

// The first valid usercode area and what its walk reads: each descriptor
// from the top (the end descriptor last when the walk meets it) with its
// module's bytes, and the free bytes.
struct AreaLines {
    bool found = false;
    std::uint64_t start = 0;
    struct Line {
        Span descriptor;
        std::optional<Span> data;  // none for the end descriptor
    };
    std::vector<Line> lines;
    std::optional<Span> free;
};

inline AreaLines area_lines(const Bytes& rom) {
    const std::uint64_t size = rom.size();
    const auto cut = [size](std::uint64_t from, std::uint64_t to) {
        return Span{std::min(from, size), std::min(to, size)};
    };
    AreaLines area;
    const AreaHeader found = find_area_header(rom);
    if (found.outcome != Outcome::Ok) return area;
    area.found = true;
    area.start = found.start;
    const auto start = static_cast<std::uint32_t>(found.start);
    std::uint32_t data_end = start + 16;
    for (std::uint32_t e = start + le32(rom, found.start + 12) - 32;;) {
        if (std::uint64_t{e} + 32 > size || rom[e] != 0 || sum8(&rom[e], 32) != 0) break;
        const Span descriptor = cut(e, std::uint64_t{e} + 32);
        if (rom[e + 4] == 'E' && rom[e + 5] == 'O' && rom[e + 6] == 'F' && rom[e + 7] == 0) {
            area.lines.push_back({descriptor, std::nullopt});
            if (data_end < e) area.free = cut(data_end, e);
            break;
        }
        const std::uint32_t from = start + le32(rom, e + 8);
        area.lines.push_back({descriptor, cut(from, std::uint64_t{from} + le32(rom, e + 12))});
        data_end = std::max(data_end, from + le32(rom, e + 12));
        e -= 32;
        if (e <= 32) break;
    }
    return area;
}

// A structure's bytes: the control block, a module's header or the payload
// its header says it stores (not the fill behind it), the usercode area's
// header, a descriptor, a usercode module's data, the area's free bytes.
struct Owned {
    enum Kind { control, header, payload, area_header, descriptor, module_data, free } kind;
    std::uint64_t owner;  // the module's header for header and payload, the descriptor's place for a descriptor
    Span span;
};

// Every structure of the image the tool finds (see chain_positions and
// area_lines).
inline std::vector<Owned> owners(const Bytes& rom) {
    const std::uint64_t size = rom.size();
    const auto cut = [size](std::uint64_t from, std::uint64_t to) {
        return Span{std::min(from, size), std::min(to, size)};
    };
    std::vector<Owned> out;
    const ControlSearch control = find_control(rom);
    if (control.outcome == Outcome::Ok && control.offset)
        out.push_back({Owned::control, 0, cut(*control.offset, *control.offset + 128)});
    for (const std::uint32_t p : chain_positions(rom)) {
        const std::uint32_t stored = rom[p + 10] == 0 ? le32(rom, p + 15) : le32(rom, p + 19);
        out.push_back({Owned::header, p, cut(p, std::uint64_t{p} + 27)});
        out.push_back({Owned::payload, p, cut(std::uint64_t{p} + 27, std::uint64_t{p} + 27 + stored)});
    }
    const AreaLines area = area_lines(rom);
    if (area.found) {
        out.push_back({Owned::area_header, 0, cut(area.start, area.start + 16)});
        for (const AreaLines::Line& line : area.lines) {
            out.push_back({Owned::descriptor, line.descriptor.from, line.descriptor});
            if (line.data) out.push_back({Owned::module_data, 0, *line.data});
        }
        if (area.free) out.push_back({Owned::free, 0, *area.free});
    }
    return out;
}

// Which lines of INFO's map overlap what they may not: a module whose 27 +
// FootPr bytes overlap another module's header, the control block or any
// part of the usercode area; a descriptor, or its module's bytes, that
// overlap a module's header or payload, the control block, the area's
// header, another descriptor or a usercode module (its own included).
struct LineFlags {
    std::vector<bool> modules, usercode;
};

inline LineFlags overlapping_lines(const Bytes& rom) {
    LineFlags flags;
    const std::vector<Owned> all = owners(rom);
    for (const std::uint32_t p : chain_positions(rom)) {
        const Span footprint{p, std::min<std::uint64_t>(std::uint64_t{p} + 27 + le32(rom, p + 23), rom.size())};
        bool hit = false;
        for (const Owned& o : all) {
            if (o.kind == Owned::payload || (o.kind == Owned::header && o.owner == p)) continue;
            hit = hit || overlap(o.span, footprint);
        }
        flags.modules.push_back(hit);
    }
    const AreaLines area = area_lines(rom);
    for (std::size_t j = 0; j < area.lines.size(); ++j) {
        const AreaLines::Line& line = area.lines[j];
        bool hit = false;
        for (const Owned& o : all) {
            if (o.kind == Owned::free) continue;
            const bool same_descriptor = o.kind == Owned::descriptor && o.owner == line.descriptor.from;
            if (!same_descriptor) hit = hit || overlap(o.span, line.descriptor);
        }
        for (std::size_t l = 0; line.data && l < area.lines.size(); ++l) {
            if (l != j && area.lines[l].data) hit = hit || overlap(*area.lines[l].data, *line.data);
            hit = hit || overlap(area.lines[l].descriptor, *line.data);
        }
        for (const Owned& o : all) {
            if (!line.data || o.kind == Owned::free || o.kind == Owned::descriptor || o.kind == Owned::module_data) continue;
            hit = hit || overlap(o.span, *line.data);
        }
        flags.usercode.push_back(hit);
    }
    return flags;
}

// Whether the bytes [from, to) of `rom` hold a valid area header that
// starts before `limit`, or reach into one.
inline bool area_header_in(const Bytes& rom, std::uint64_t from, std::uint64_t to, std::uint64_t limit) {
    static const std::uint8_t inverse[4] = {0xAA, 0xB7, 0xB6, 0xBB};
    for (std::uint64_t a = from >= 15 ? from - 15 : 0; a < to && a < limit && a + 16 <= rom.size(); ++a) {
        if (std::memcmp(&rom[a + 4], "UHID", 4) == 0 && std::memcmp(&rom[a + 8], inverse, 4) == 0 && rom[a] == 0 &&
            sum8(&rom[a], 16) == 0)
            return true;
    }
    return false;
}

// Whether replacing the module at `pos` (its 27 + FootPr bytes) would write
// over any structure but that module.
inline bool replace_overwrites(const Bytes& rom, std::uint32_t pos) {
    const Span footprint{pos, std::min<std::uint64_t>(std::uint64_t{pos} + 27 + le32(rom, pos + 23), rom.size())};
    for (const Owned& o : owners(rom)) {
        if ((o.kind == Owned::header || o.kind == Owned::payload) && o.owner == pos) continue;
        if (overlap(o.span, footprint)) return true;
    }
    return false;
}

// Whether adding a module of `s` bytes where `scan` puts it would write over
// any structure: the module's bytes and the end descriptor's new place may
// lie only in the free bytes, the new descriptor only where the end
// descriptor was.
inline bool add_overwrites(const Bytes& rom, const AreaScan& scan, std::uint64_t s) {
    const std::uint64_t d = scan.data_end, e = scan.end_entry_pos;
    const Span module{d, d + s}, moved{e - 32, e}, added{e, e + 32};
    for (const Owned& o : owners(rom)) {
        if (o.kind == Owned::free) continue;
        if (overlap(o.span, module) || overlap(o.span, moved)) return true;
        if (overlap(o.span, added) && !(o.kind == Owned::descriptor && o.owner == e)) return true;
    }
    return false;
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

// Whether DELUSER's changes would write over a structure outside the area:
// the data it moves down, [from, data_end), may lie only over usercode
// modules and the free bytes; the descriptors it moves up, [end_entry,
// top + 32), only over descriptors (module fill is no one's data either).
inline bool remove_overwrites(const Bytes& rom, std::uint64_t from, std::uint64_t data_end, std::uint64_t end_entry,
                              std::uint64_t top) {
    const Span data{from, data_end}, descriptors{end_entry, top + 32};
    for (const Owned& o : owners(rom)) {
        if (o.kind != Owned::module_data && o.kind != Owned::free && overlap(o.span, data)) return true;
        if (o.kind != Owned::descriptor && overlap(o.span, descriptors)) return true;
    }
    return false;
}

// DELUSER: the image without the module. Refused (RomContent) where the
// module's data do not lie between the area header and the end descriptor,
// overlap another module's, or where module data that would move, or the
// data's end, reach past the end descriptor; refused (Verification) where
// the bytes it changes would write over another structure.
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
    if (remove_overwrites(rom, from, data_end, end_entry, d.positions.front())) return {Outcome::Verification, {}};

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
