#include "ops/text.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "core/bytes.hpp"
#include "logo/pgx.hpp"

namespace zozo::ops {

void TextOut::print(const char* format, ...) {
    char small[512];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        write({small, static_cast<std::size_t>(n)});
    } else if (n >= 0) {
        std::vector<char> large(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        write({large.data(), static_cast<std::size_t>(n)});
    }
    va_end(again);
}

namespace {

unsigned long ul(std::uint32_t v) { return v; }

// The header fields of the verbose lines and of INFO's map, Link to FootPr.
void print_header_fields(TextOut& out, const rom::ModuleHeader& header) {
    out.print("%08X %d %c.%c %04X %02d %d %08X %08X %08X %08X", static_cast<unsigned>(header.link), header.b,
              out.image_char(header.ver[0]), out.image_char(header.ver[1]), static_cast<unsigned>(header.id),
              header.sz, header.method, static_cast<unsigned>(header.dest), static_cast<unsigned>(header.expanded),
              static_cast<unsigned>(header.compressed), static_cast<unsigned>(header.footprint));
}

}  // namespace

void print_module_heading(TextOut& out) {
    out.print("\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n");
}

void print_module_line(TextOut& out, const char* label, const rom::ModuleHeader& header) {
    out.print("%4s ", label);
    print_header_fields(out, header);
    out.print("\n");
}

void print_chain_heading(TextOut& out) {
    out.print("\n  Offset     Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr Type     Check\n");
}

void print_chain_line(TextOut& out, std::uint32_t pos, const rom::ModuleHeader& header, const std::string& type,
                      const std::string& check) {
    out.print("%08X ", static_cast<unsigned>(pos));
    print_header_fields(out, header);
    out.print(" %-8s %s\n", type.c_str(), check.c_str());
}

std::string grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

namespace {

std::string colour_count(std::size_t n) { return grouped(n) + (n == 1 ? " colour" : " colours"); }

}  // namespace

std::string picture_source_text(const logo::PictureSource& source) {
    using logo::PictureFormat;
    using logo::PixelKind;
    const std::string bits = std::to_string(source.bits) + "-bit";
    switch (source.format) {
    case PictureFormat::Png: {
        std::string text = "PNG ";
        switch (source.kind) {
        case PixelKind::Palette: text += "palette"; break;
        case PixelKind::Grey: text += "grey"; break;
        case PixelKind::GreyAlpha: text += "grey + alpha"; break;
        case PixelKind::Rgb: text += "RGB"; break;
        case PixelKind::Rgba: text += "RGBA"; break;
        }
        if (source.bits != 8) text += " " + bits;
        if (source.interlaced) text += " interlaced";
        return text;
    }
    case PictureFormat::Bmp: {
        std::string text = "BMP " + bits;
        switch (source.compression) {
        case logo::BmpCompression::Rle8: text += " RLE8"; break;
        case logo::BmpCompression::Rle4: text += " RLE4"; break;
        case logo::BmpCompression::BitFields:
        case logo::BmpCompression::AlphaBitFields: text += " bit fields"; break;
        case logo::BmpCompression::None: break;
        }
        if (source.header_size == 12) text += " OS/2";
        return text;
    }
    case PictureFormat::Jpeg: return "JPEG";
    case PictureFormat::Gif: return "GIF";
    case PictureFormat::Tiff: return "TIFF";
    case PictureFormat::Webp: return "WebP";
    case PictureFormat::Unknown: break;
    }
    return "picture";
}

void print_logo_lines(TextOut& out, const logo::PgxImage& picture, const logo::PictureFacts& facts) {
    std::string line = "Logo " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " at left " +
                       std::to_string(picture.left) + ", top " + std::to_string(picture.top) + ", " +
                       picture_source_text(facts.source);
    if (facts.was_scaled)
        line += ", scaled from " + std::to_string(facts.read.width) + " x " + std::to_string(facts.read.height) +
                " to " + std::to_string(facts.scaled.width) + " x " + std::to_string(facts.scaled.height);
    if (facts.padding > 0)
        line += ", padded from " + std::to_string(facts.scaled.width) + " to " + std::to_string(picture.width) +
                " columns";
    line += ", " + colour_count(facts.colours);
    switch (facts.choice) {
    case logo::ColourChoice::Standard: line += " reduced to the standard colours"; break;
    case logo::ColourChoice::PaletteKept:
    case logo::ColourChoice::Exact: line += " kept as a custom palette"; break;
    case logo::ColourChoice::Chosen: line += " reduced to a custom palette of 16"; break;
    }
    if (facts.dithered) line += " (dithered)";
    out.write(line + "\n");
    if (picture.colour_map.empty()) return;
    out.print("Colours:");
    unsigned shown = 0;
    for (std::size_t entry = 0; entry < picture.colour_map.size(); ++entry) {
        if (picture.colour_map[entry] == logo::PgxImage::no_colour) continue;
        if (shown > 0 && shown % 16 == 0) out.print("\n        ");
        out.print(" %u->%u", static_cast<unsigned>(entry), unsigned{picture.colour_map[entry]});
        ++shown;
    }
    out.print(shown == 0 ? " none\n" : "\n");
}

void print_logo_switches(TextOut& out, const logo::PgxImage& picture, bool silent) {
    out.print("%sLogo %u x %u at left %u, top %u: LOGO ... -lx%u -ly%u%s\n", silent ? "" : "\n",
              unsigned{picture.width}, unsigned{picture.height}, unsigned{picture.left}, unsigned{picture.top},
              unsigned{picture.left}, unsigned{picture.top}, picture.palette ? " -lp" : "");
}

std::string warning_text(const Warning& warning, const TextOut& out) {
    if (const auto* off = std::get_if<OffScreen>(&warning)) {
        std::string text;
        const auto edge = [&](const char* start, unsigned at, const char* size, unsigned length, unsigned screen) {
            if (at + length <= screen) return;
            text += (text.empty() ? "the logo reaches past the screen: " : ", ") + std::string(start) + " " +
                    std::to_string(at) + " + " + size + " " + std::to_string(length) + " = " +
                    std::to_string(at + length) + " > " + std::to_string(screen);
        };
        edge("left", off->left, "width", off->width, logo::screen_width);
        edge("top", off->top, "height", off->height, logo::screen_height);
        return text;
    }
    if (const auto* centred = std::get_if<CentredPosition>(&warning))
        return std::string(centred->axis == 'x' ? "-lx" : "-ly") + std::to_string(centred->value) +
               " is past the screen; the logo is centred";
    if (std::holds_alternative<ColourLoss>(warning))
        return "the standard colours change this picture's colours much; -lp keeps its own";
    if (std::holds_alternative<NoId>(warning)) return "no -id given: the module's ID is four blanks";
    const auto& duplicate = std::get<DuplicateId>(warning);
    std::string shown;
    for (const std::uint8_t byte : duplicate.id) shown.push_back(static_cast<char>(out.image_char(byte)));
    return "the usercode area already holds a module with ID \"" + shown + "\"; the new one is added as well";
}

void print_warning(TextOut& out, const Warning& warning) {
    out.print("\nWarning: %s\n", warning_text(warning, out).c_str());
}

std::string module_check_text(const rom::ModuleCheck& check) {
    using Result = rom::ModuleCheck::Result;
    switch (check.result) {
    case Result::ok: return "ok";
    case Result::method_unknown: return "method " + std::to_string(check.method) + " unknown";
    case Result::cut_short: return "payload cut short";
    case Result::lh5_invalid: return "LH5 data invalid";
    case Result::length_differs:
        return "expands to " + std::to_string(check.value) + " bytes where the header says " +
               std::to_string(check.expected);
    case Result::over_footprint: return "payload larger than its footprint";
    case Result::footprint_past_end: return "footprint past the end of the ROM";
    case Result::link_past_end: return "link past the end";
    case Result::loops_back: return "chain loops back to " + hex_position(check.value);
    }
    return "";
}

void print_area_header(TextOut& out, const usercode::UsercodeAreaHeader& h) {
    out.print("\nRev Chk Res2 Res3 HdrId InvId    Space\n");
    out.print("%02X  %02X  %02X   %02X   %c%c%c%c  %08lX %08lX\n", h.rev, h.chk, h.res2, h.res3,
              out.image_char(h.hdr_id[0]), out.image_char(h.hdr_id[1]), out.image_char(h.hdr_id[2]),
              out.image_char(h.hdr_id[3]), ul(get_u32le(h.inv_id.data())), ul(h.space));
}

void print_usercode_dump(TextOut& out, const usercode::UsercodeEntry& e) {
    out.print("\nSRev Chk Res2 Res3\nModId Offset   Size     MRev LD EX ET LoadAddr Entry    Res1C\n");
    out.print("%02X   %02X  %02X   %02X\n%c%c%c%c  %08lX %08lX %02X   %02X %02X %02X %08lX %08lX %08lX\n", e.srev,
              e.chk, e.res2, e.res3, out.image_char(e.mod_id[0]), out.image_char(e.mod_id[1]),
              out.image_char(e.mod_id[2]), out.image_char(e.mod_id[3]), ul(e.offset), ul(e.size), e.mrev, e.ld, e.ex,
              e.et, ul(e.load_addr), ul(e.entry), ul(e.res1c));
}

void print_usercode_line(TextOut& out, const usercode::UsercodeEntry& e, const std::string& check) {
    out.print("%c%c%c%c %02X  %08lX  %02X  %08lX  %02X   %02X  %08lX", out.image_char(e.mod_id[0]),
              out.image_char(e.mod_id[1]), out.image_char(e.mod_id[2]), out.image_char(e.mod_id[3]), e.mrev,
              ul(e.size), e.ld, ul(e.load_addr), e.ex, e.et, ul(e.entry));
    if (!check.empty()) out.print(" %s", check.c_str());
    out.print("\n");
}

void print_usercode_area(TextOut& out, const usercode::UsercodeArea& area, UsercodeListingKind what,
                         const std::function<std::string(std::size_t)>& check) {
    const bool dumps = what != UsercodeListingKind::lines;
    const bool lines = what != UsercodeListingKind::dumps;
    if (dumps) print_area_header(out, area.header);
    if (lines) out.print(check ? "\n id  rev   size   ltim loadaddr etim etyp   entry  check\n"
                               : "\n id  rev   size   ltim loadaddr etim etyp   entry\n");
    for (std::size_t i = 0; i < area.count; ++i) {
        const usercode::UsercodeEntry entry = area.entry(i);
        if (dumps) print_usercode_dump(out, entry);
        if (lines) print_usercode_line(out, entry, check ? check(i) : std::string());
    }
    if (area.failure) return;
    if (lines) out.print("\nAvailable usercode space: %ld bytes\n", static_cast<long>(area.layout.available));
}

void print_usercode_values(TextOut& out, const usercode::PreparedEntry& prepared) {
    const auto& o = prepared.options;
    const auto& id = o.usercode_id;
    out.print("\nid:%c%c%c%c rev:%02X typ:%d siz:%lX ent:%lX lad:%lX ltim:%d etim%d\n", out.image_char(id[0]),
              out.image_char(id[1]), out.image_char(id[2]), out.image_char(id[3]), o.revision, o.exec_type,
              ul(prepared.module_size), ul(o.entry_point), ul(o.load_address), o.load_time, o.exec_time);
}

std::string region_name(RegionKind kind, std::uint32_t at) {
    const std::string where = hex_position(at);
    switch (kind) {
    case RegionKind::control_block: return "the control block at " + where;
    case RegionKind::module_header: return "the header of the module at " + where;
    case RegionKind::module_payload: return "the payload of the module at " + where;
    case RegionKind::module_fill: return "the fill of the module at " + where;
    case RegionKind::area_header: return "the header of the usercode area at " + where;
    case RegionKind::descriptor: return "the descriptor at " + where;
    case RegionKind::usercode_module: return "the usercode module at " + where;
    case RegionKind::free_bytes: return "the free bytes of the usercode area at " + where;
    case RegionKind::usercode_area: return "the usercode area at " + where;
    }
    return "";
}

std::string overwrite_text(const Change& change, const Region& other) {
    std::string changed;
    switch (change.what) {
    case Change::What::module_footprint:
        changed = change.module == rom::ModuleKind::Vga ? "the VGA BIOS module's footprint" : "the logo module's footprint";
        break;
    case Change::What::usercode_module: changed = "the new usercode module"; break;
    case Change::What::end_descriptor: changed = "the end descriptor's new place"; break;
    case Change::What::new_descriptor: changed = "the new descriptor"; break;
    case Change::What::moved_data: changed = "the usercode data moved down"; break;
    case Change::What::moved_descriptors: changed = "the descriptors moved up"; break;
    }
    const bool covers = other.from >= change.from && other.to <= change.to;
    return changed + " (" + hex_position(change.from) + " to " + hex_position(change.to) + ") " +
           (covers ? "covers " : "overlaps ") + region_name(other.kind, other.at);
}

std::string module_line_check(const ImageMap& map, std::size_t index) {
    const rom::ModuleCheck& payload = map.checks[index];
    if (!payload.ok()) return module_check_text(payload);
    if (const Overlap* o = map.module_overlap(index)) {
        switch (o->other) {
        case RegionKind::module_header: return "footprint reaches over the header at " + hex_position(o->other_at);
        case RegionKind::control_block: return "footprint reaches over the control block at " + hex_position(o->other_at);
        default: return "footprint reaches over the usercode area at " + hex_position(map.usercode()->area_start);
        }
    }
    if (index + 1 == map.chain().positions.size()) return module_check_text(rom::chain_end_check(map.chain()));
    return "ok";
}

std::string usercode_line_check(const ImageMap& map, std::size_t index) {
    const Overlap* o = map.usercode_overlap(index);
    if (!o) return "ok";
    return std::string(o->part == Overlap::Part::descriptor ? "descriptor overlaps " : "data overlaps ") +
           region_name(o->other, o->other_at);
}

void print_usercode_choice(TextOut& out, const usercode::UsercodeEntry& entry, std::uint32_t data_pos) {
    out.print("\nModule %c%c%c%c: %lu bytes at %s\n", out.image_char(entry.mod_id[0]), out.image_char(entry.mod_id[1]),
              out.image_char(entry.mod_id[2]), out.image_char(entry.mod_id[3]), ul(entry.size),
              hex_position(data_pos).c_str());
    print_usercode_dump(out, entry);
}

void print_file_written(TextOut& out, const std::string& name, std::uint64_t size) {
    out.write("Wrote ");
    out.put_text(name);
    out.print(", %llu bytes\n", static_cast<unsigned long long>(size));
}

namespace {

// The usercode section of INFO: the area as USER lists it with the check of
// each line, or why there is none.
void print_usercode_section(TextOut& out, const ImageMap& map, bool verbose) {
    if (map.usercode()) {
        const usercode::UsercodeArea& area = *map.usercode();
        out.print("\nUsercode area at %s:\n", hex_position(area.area_start).c_str());
        print_usercode_area(out, area, verbose ? UsercodeListingKind::dumps_and_lines : UsercodeListingKind::lines,
                            [&](std::size_t i) { return usercode_line_check(map, i); });
        if (area.failure) out.print("\nThe usercode area is not sound: %s\n", report(area.failure).message.c_str());
        return;
    }
    const Report failure = report(map.usercode_failure());
    if (failure.code == ExitCode::RomContent) {
        out.print("\nNo usercode area.\n");
    } else {
        out.print("\nThe usercode area cannot be searched: %s\n",
                  failure.detail.empty() ? failure.message.c_str() : failure.detail.c_str());
    }
}

}  // namespace

void print_image_map(TextOut& out, const ImageMap& map, bool verbose) {
    out.print("\nROM file: %u bytes (%s)\n", static_cast<unsigned>(map.rom_size), hex_position(map.rom_size).c_str());
    if (map.search_failure()) return;
    const rom::ChainWalk& walk = map.chain();
    if (!walk.control) {
        out.print("\nNo control block with a first module.\n");
        print_usercode_section(out, map, verbose);
        return;
    }
    const std::uint32_t first = walk.control->block.first_module;
    out.print("Control block at %s, first module pointer %08X (offset %s)\n", hex_position(walk.control->offset).c_str(),
              static_cast<unsigned>(first), hex_position(first & map.address_mask).c_str());
    if (walk.positions.empty() && walk.end == rom::ChainEnd::past_end)
        out.print("The first module pointer points past the end of the file.\n");
    if (!walk.positions.empty()) print_chain_heading(out);
    for (std::size_t i = 0; i < walk.positions.size(); ++i) {
        const rom::ChainEntry e = map.module(i);
        print_chain_line(out, e.pos, e.header, rom::module_type_name(e.header), module_line_check(map, i));
    }
    if (map.undecoded > 0)
        out.print("\nDecoding stopped: the payloads decoded add up to more than %llu bytes (64 times the ROM's size, "
                  "at least 256 MiB); the LH5 payloads of %llu modules, from %s on, were not decoded.\n",
                  static_cast<unsigned long long>(map.decode_limit), static_cast<unsigned long long>(map.undecoded),
                  hex_position(map.first_undecoded).c_str());
    print_usercode_section(out, map, verbose);
}

void print_dry_run(TextOut& out, const Result& result, std::string_view output_name) {
    if (const auto* change = std::get_if<ModuleChange>(&result)) {
        const rom::ModuleHeader& h = change->new_header;
        out.write("\nWould write ");
        out.put_text(output_name);
        out.print(": %s module at %s, payload %lu bytes of its footprint of %lu, %lld to spare\n",
                  rom::module_type_name(change->module.current_header).c_str(),
                  hex_position(change->module.module_pos).c_str(), ul(h.compressed), ul(h.footprint),
                  static_cast<long long>(h.footprint) - h.compressed);
    } else if (const auto* change = std::get_if<UsercodeChange>(&result)) {
        const usercode::UsercodeLayout& layout = change->area.layout;
        const auto& id = change->entry.entry.mod_id;
        out.write("\nWould write ");
        out.put_text(output_name);
        out.print(": usercode module \"%c%c%c%c\" at %s, %lu bytes of the %ld available, %lld to spare\n",
                  out.image_char(id[0]), out.image_char(id[1]), out.image_char(id[2]), out.image_char(id[3]),
                  hex_position(layout.data_end).c_str(), ul(change->entry.module_size),
                  static_cast<long>(layout.available),
                  static_cast<long long>(layout.available) - change->entry.module_size);
    } else if (const auto* removal = std::get_if<UsercodeRemoval>(&result)) {
        const usercode::UsercodeEntry e = removal->area.entry(removal->removal.index);
        out.write("\nWould write ");
        out.put_text(output_name);
        out.print(": usercode module \"%c%c%c%c\" at %s taken out, %lu bytes freed\n", out.image_char(e.mod_id[0]),
                  out.image_char(e.mod_id[1]), out.image_char(e.mod_id[2]), out.image_char(e.mod_id[3]),
                  hex_position(removal->removal.data_from).c_str(), ul(removal->removal.size()));
    }
}

void print_failure(TextOut& out, const Report& failure, bool bell) {
    if (failure.bare) {
        out.write("\n");
        out.put_text(failure.message);
        out.write("\n");
        return;
    }
    if (failure.file) {
        out.write("\n");
        out.put_text(*failure.file);
    }
    if (!failure.detail.empty()) {
        out.write("\n");
        out.put_text(failure.detail);
    }
    out.write("\nERROR: ");
    out.put_text(failure.message);
    out.write(bell ? "\a\n" : "\n");
}

}  // namespace zozo::ops
