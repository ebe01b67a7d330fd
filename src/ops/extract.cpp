// EXTRACT: every module of the chain and every usercode module of an image
// written into a new folder, with index.txt listing them.
//
// Chain modules are named by their offset, ID and type
// (00004000-4C00-logo.pgx, 00010000-5200-vga.bin, 00018020-4D00.bin) and
// hold their data; the logo also comes as a BMP. A payload that does not
// give its data is written as stored (...-raw.bin). Usercode modules are
// named by their ID and their number among the modules of that ID
// (user-NIC1-00.bin).

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/image_reader.hpp"
#include "logo/bmp.hpp"
#include "logo/errors.hpp"
#include "logo/pgx.hpp"
#include "ops/check.hpp"
#include "ops/errors.hpp"
#include "ops/failures.hpp"
#include "ops/operations.hpp"
#include "ops/text.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "rom/payload.hpp"
#include "usercode/area.hpp"
#include "usercode/errors.hpp"
#include "usercode/remove.hpp"

namespace zozo::ops {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The width of index.txt's name column.
constexpr std::size_t name_width = 28;

std::string padded(std::string name) {
    if (name.size() < name_width) name.resize(name_width, ' ');
    return name + " ";
}

// A module ID in a file name: letters, digits, '-' and '_' as they are,
// every other byte (blanks, dots, bytes no file system takes) as %XX.
std::string id_for_name(const usercode::ModuleId& id) {
    std::string name;
    for (const std::uint8_t byte : id) {
        const bool plain = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= 'a' && byte <= 'z') || byte == '-' || byte == '_';
        if (plain) {
            name.push_back(static_cast<char>(byte));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned{byte});
            name += escaped;
        }
    }
    return name;
}

// "00004000-4C00-logo", "00010000-5200-vga", "00018020-4D00".
std::string module_stem(const rom::ChainEntry& e) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "%08X-%04X", static_cast<unsigned>(e.pos), unsigned{e.header.id});
    std::string text = stem;
    if (e.header.type() == static_cast<std::uint8_t>(rom::ModuleKind::Logo)) text += "-logo";
    if (e.header.type() == static_cast<std::uint8_t>(rom::ModuleKind::Vga)) text += "-vga";
    return text;
}

// The files as they are written, and index.txt's text as it grows.
class Writer {
public:
    Writer(Folder& folder, Progress& progress) : folder_(folder), progress_(progress) {}

    void put(const std::string& name, const Bytes& bytes) {
        write_checked(folder_.add_file(name), bytes);
        folder_.file_done();
        result_.files.push_back({name, bytes.size()});
        progress_.file_written(name, bytes.size());
    }
    StringText index;
    Extraction finish() {
        const std::string& text = index.text;
        put("index.txt", Bytes(text.begin(), text.end()));
        return std::move(result_);
    }

private:
    Folder& folder_;
    Progress& progress_;
    Extraction result_;
};

void extract_chain(const rom::Image& rom, const rom::ChainWalk& walk, Writer& out) {
    StringText& index = out.index;
    const std::uint32_t first = walk.control->block.first_module;
    index.print("ROM file: %u bytes (%s)\n", static_cast<unsigned>(rom.size()), hex_position(rom.size()).c_str());
    index.print("Control block at %s, first module pointer %08X (offset %s)\n",
                hex_position(walk.control->offset).c_str(), static_cast<unsigned>(first),
                hex_position(rom.offset_of(first)).c_str());
    if (walk.entries.empty()) return;
    index.print("\n%s  Offset     Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr Type     Check\n",
                padded("File").c_str());
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
        const rom::ChainEntry& e = walk.entries[i];
        const std::string check = module_check_text(rom::check_chain_module(rom, walk, i));
        const std::string type = rom::module_type_name(e.header);
        const auto line = [&](const std::string& name) {
            index.write(padded(name));
            print_chain_line(index, e.pos, e.header, type, check);
        };
        const std::string stem = module_stem(e);
        rom::PayloadContent content = rom::payload_content(rom, e.pos, e.header);
        if (!content.data) {
            line(stem + "-raw.bin");
            out.put(stem + "-raw.bin", content.stored);
            continue;
        }
        const bool logo = e.header.type() == static_cast<std::uint8_t>(rom::ModuleKind::Logo);
        const std::string name = stem + (logo ? ".pgx" : ".bin");
        line(name);
        out.put(name, *content.data);
        if (!logo) continue;
        // The logo as a picture too, where its data are one.
        Bytes bmp;
        try {
            bmp = logo::encode_bmp(logo::decode_pgx(*content.data));
        } catch (const logo::Error&) {
            continue;
        }
        line(stem + ".bmp");
        out.put(stem + ".bmp", bmp);
    }
}

void extract_usercode(ImageReader& bytes, Writer& out) {
    StringText& index = out.index;
    usercode::UsercodeArea area;
    try {
        area = usercode::scan_usercode_area(bytes);
    } catch (const usercode::Error&) {
        index.print("\nNo usercode area.\n");
        return;
    } catch (const FileError& e) {
        // A search that runs past the end: INFO tells it the same way.
        if (e.problem() != FileError::Problem::past_end) throw;
        const Report failure = report(std::current_exception());
        index.print("\nThe usercode area cannot be searched: %s\n", failure.detail.c_str());
        return;
    }
    index.print("\nUsercode area at %s:\n", hex_position(area.area_start).c_str());
    index.print("\n%s  Offset  id  rev   size   ltim loadaddr etim etyp   entry   Check\n", padded("File").c_str());
    std::map<usercode::ModuleId, unsigned> seen;
    for (const usercode::UsercodeEntry& e : area.entries) {
        if (e.is_end()) continue;
        std::string stem = usercode_file_name(e.mod_id, seen[e.mod_id]++);
        stem.resize(stem.size() - 4);  // without ".bin"
        const std::uint64_t pos = usercode::data_position(area, e);
        const bool inside = pos + e.size <= bytes.size();
        Bytes data;
        if (inside) {
            data.resize(e.size);
        } else if (pos < bytes.size()) {
            data.resize(static_cast<std::size_t>(bytes.size() - pos));  // what lies in the file
        }
        bytes.read(pos, data.data(), data.size());
        const std::string name = stem + (inside ? ".bin" : "-raw.bin");
        StringText line;
        print_usercode_line(line, e);
        line.text.pop_back();  // the check follows on the line
        // Written in pieces: an ID may hold a NUL byte.
        index.write(padded(name));
        index.print("%08X ", static_cast<unsigned>(pos));
        index.write(line.text);
        index.write(inside ? " ok\n" : " data past the end of the ROM\n");
        out.put(name, data);
    }
    if (area.failure) index.print("\nThe usercode area is not sound: %s\n", report(area.failure).message.c_str());
}

}  // namespace

std::string usercode_file_name(const usercode::ModuleId& id, unsigned number) {
    char place[16];
    std::snprintf(place, sizeof place, "-%02u", number);
    return "user-" + id_for_name(id) + place + ".bin";
}

Extraction extract(const Request& request, Progress& progress) {
    ImageReader bytes(request.rom);
    const rom::Image rom(bytes);
    const rom::ChainWalk walk = rom::walk_chain(rom);
    if (!walk.control) throw Error(NoModuleChain{});
    Writer out(*request.folder, progress);
    extract_chain(rom, walk, out);
    extract_usercode(bytes, out);
    return out.finish();
}

}  // namespace zozo::ops
