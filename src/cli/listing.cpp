#include "cli/listing.hpp"

#include "core/bytes.hpp"

namespace zozo::cli {

namespace {

// An ID byte for "%c": exact when redirected, "." on a terminal unless it is
// printable ASCII.
int id_char(const platform::Console& console, std::uint8_t byte) { return console.image_char(byte); }

// Widens to the type that "%lX" expects. A uint32_t is often an unsigned int, and a mismatch in a
// variadic call is undefined behaviour where long is wider.
unsigned long ul(std::uint32_t v) { return v; }

// The header fields of the verbose lines and of INFO's map, Link to FootPr.
void print_header_fields(const platform::Console& console, const rom::ModuleHeader& header) {
    // Mostly hexadecimal, but b, sz and method are decimal: an sz of 10 prints as "10", not "0A".
    console.print("%08X %d %c.%c %04X %02d %d %08X %08X %08X %08X", static_cast<unsigned>(header.link), header.b,
                  console.image_char(header.ver[0]), console.image_char(header.ver[1]),
                  static_cast<unsigned>(header.id), header.sz, header.method, static_cast<unsigned>(header.dest),
                  static_cast<unsigned>(header.expanded), static_cast<unsigned>(header.compressed),
                  static_cast<unsigned>(header.footprint));
}

}  // namespace

void print_module_heading(const platform::Console& console) {
    console.print("\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n");
}

// The label is padded on the left to four characters, which the heading's indent allows for; a
// longer one is not cut and shifts the columns.
void print_module_line(const platform::Console& console, const char* label, const rom::ModuleHeader& header) {
    console.print("%4s ", label);
    print_header_fields(console, header);
    console.print("\n");
}

void print_chain_heading(const platform::Console& console) {
    console.print("\n  Offset     Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr Type     Check\n");
}

void print_chain_line(const platform::Console& console, std::uint32_t pos, const rom::ModuleHeader& header,
                      const std::string& type, const std::string& check) {
    console.print("%08X ", static_cast<unsigned>(pos));
    print_header_fields(console, header);
    // The type is padded to eight characters and not cut, so a longer name pushes the check to the
    // right. The check comes last because its reason can have any length.
    console.print(" %-8s %s\n", type.c_str(), check.c_str());
}

void print_logo_lines(const platform::Console& console, const logo::PgxImage& picture) {
    console.print("Logo %u x %u at left %u, top %u, %s\n", unsigned{picture.width}, unsigned{picture.height},
                  unsigned{picture.left}, unsigned{picture.top},
                  picture.custom_palette() ? "custom palette" : "standard colours");
    console.print("Colours:");
    unsigned shown = 0;
    // The index printed is the palette entry, while the line breaks go by the entries shown.
    // Skipped entries therefore leave no gaps: with 20 colours in use, 16 stand on the first line
    // and 4 on the next, wherever they are in the map.
    for (std::size_t entry = 0; entry < picture.colour_map.size(); ++entry) {
        if (picture.colour_map[entry] == logo::PgxImage::no_colour) continue;
        // Without the test for zero the first entry would start a new line, as 0 % 16 is 0. The
        // eight spaces match the width of "Colours:".
        if (shown > 0 && shown % 16 == 0) console.print("\n        ");
        console.print(" %u->%u", static_cast<unsigned>(entry), unsigned{picture.colour_map[entry]});
        ++shown;
    }
    console.print(shown == 0 ? " none\n" : "\n");
}

void print_warning(const platform::Console& console, const std::string& text) {
    console.print("\nWarning: %s\n", text.c_str());
}

void print_area_header(const platform::Console& console, const usercode::UsercodeAreaHeader& h) {
    console.print("\nRev Chk Res2 Res3 HdrId InvId    Space\n");
    // inv_id is stored as bytes and read as a little-endian number, so the bytes 01 02 03 04 print
    // as 04030201.
    console.print("%02X  %02X  %02X   %02X   %c%c%c%c  %08lX %08lX\n", h.rev, h.chk, h.res2, h.res3,
                  id_char(console, h.hdr_id[0]), id_char(console, h.hdr_id[1]), id_char(console, h.hdr_id[2]),
                  id_char(console, h.hdr_id[3]), ul(get_u32le(h.inv_id.data())), ul(h.space));
}

void print_usercode_dump(const platform::Console& console, const usercode::UsercodeEntry& e) {
    console.print("\nSRev Chk Res2 Res3\nModId Offset   Size     MRev LD EX ET LoadAddr Entry    Res1C\n");
    console.print("%02X   %02X  %02X   %02X\n%c%c%c%c  %08lX %08lX %02X   %02X %02X %02X %08lX %08lX %08lX\n", e.srev,
                  e.chk, e.res2, e.res3, id_char(console, e.mod_id[0]), id_char(console, e.mod_id[1]),
                  id_char(console, e.mod_id[2]), id_char(console, e.mod_id[3]), ul(e.offset), ul(e.size), e.mrev,
                  e.ld, e.ex, e.et, ul(e.load_addr), ul(e.entry), ul(e.res1c));
}

void print_usercode_line(const platform::Console& console, const usercode::UsercodeEntry& e) {
    console.print("%c%c%c%c %02X  %08lX  %02X  %08lX  %02X   %02X  %08lX\n", id_char(console, e.mod_id[0]),
                  id_char(console, e.mod_id[1]), id_char(console, e.mod_id[2]), id_char(console, e.mod_id[3]), e.mrev,
                  ul(e.size), e.ld, ul(e.load_addr), e.ex, e.et, ul(e.entry));
}

void print_usercode_area(const platform::Console& console, const usercode::UsercodeArea& area,
                         UsercodeListing what) {
    const bool dumps = what != UsercodeListing::lines;
    const bool lines = what != UsercodeListing::dumps;
    if (dumps) print_area_header(console, area.header);
    if (lines) console.print("\n id  rev   size   ltim loadaddr etim etyp   entry\n");
    for (const auto& entry : area.entries) {
        if (dumps) print_usercode_dump(console, entry);
        if (lines) print_usercode_line(console, entry);
    }
    if (area.failure) std::rethrow_exception(area.failure);
    if (lines) console.print("\nAvailable usercode space: %ld bytes\n", static_cast<long>(area.layout.available));
}

// Takes the prepared options, not those of the command line, so the line shows the values after
// defaults were filled in. The type and times are decimal; revision, size and addresses are
// hexadecimal.
void print_usercode_values(const platform::Console& console, const usercode::PreparedEntry& prepared) {
    const auto& o = prepared.options;
    const auto& id = o.usercode_id;
    console.print("\nid:%c%c%c%c rev:%02X typ:%d siz:%lX ent:%lX lad:%lX ltim:%d etim%d\n", id_char(console, id[0]),
                  id_char(console, id[1]), id_char(console, id[2]), id_char(console, id[3]), o.revision, o.exec_type,
                  ul(prepared.module_size), ul(o.entry_point), ul(o.load_address), o.load_time, o.exec_time);
}

}  // namespace zozo::cli
