#include "ops/json.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <variant>

#include "ops/text.hpp"
#include "rom/errors.hpp"
#include "rom/headers.hpp"
#include "usercode/errors.hpp"
#include "zozo_version.hpp"

namespace zozo::ops {

namespace {

std::string version_text() { return std::to_string(version_major) + "." + std::to_string(version_minor); }

// The length of the valid UTF-8 sequence at the start of `s`, 0 when there is none.
std::size_t utf8_sequence(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

// A file name: the text, and the bytes in hex beside it when they are not UTF-8.
void put_file(Json& object, const char* key, const std::string& name) {
    bool valid = true;
    object[key] = utf8_text(name, &valid);
    if (!valid) object[std::string(key) + "_hex"] = hex_text(name);
}

Json file_json(const std::string& name, std::uint64_t size) {
    Json file;
    put_file(file, "file", name);
    file["size"] = size;
    return file;
}

std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A four-byte ID: its bytes as code points, and in hex.
void put_id(Json& object, const std::array<std::uint8_t, 4>& id) {
    object["id"] = code_point_text(bytes_of(id.data(), id.size()));
    object["id_hex"] = hex_text(bytes_of(id.data(), id.size()));
}

// A module header's fields into `header`, each by the name of its column in
// the listings.
void put_header(Json& header, const rom::ModuleHeader& h) {
    header["link"] = h.link;
    header["b"] = h.b;
    const char ver[3] = {static_cast<char>(h.ver[0]), '.', static_cast<char>(h.ver[1])};
    header["ver"] = code_point_text({ver, sizeof ver});
    header["id"] = h.id;
    header["sz"] = h.sz;
    header["c"] = h.method;
    header["dest"] = h.dest;
    header["expanded"] = h.expanded;
    header["compress"] = h.compressed;
    header["footpr"] = h.footprint;
}

Json header_json(const rom::ModuleHeader& h) {
    Json header;
    put_header(header, h);
    return header;
}

// "logo", "vga" or null, by the module's type byte.
Json module_type(const rom::ModuleHeader& header) {
    switch (header.type()) {
    case static_cast<std::uint8_t>(rom::ModuleKind::Logo): return "logo";
    case static_cast<std::uint8_t>(rom::ModuleKind::Vga): return "vga";
    default: return nullptr;
    }
}

// A module met by a lookup or on the chain: its offset and header.
Json module_json(std::uint32_t pos, const rom::ModuleHeader& header) {
    Json module;
    module["offset"] = pos;
    module["type"] = module_type(header);
    module["header"] = header_json(header);
    return module;
}

// A usercode descriptor by the names of the listing's columns, with the
// file offset of its module.
Json descriptor_json(std::uint32_t area_start, const usercode::UsercodeEntry& e) {
    Json descriptor;
    descriptor["offset"] = static_cast<std::uint32_t>(area_start + e.offset);
    put_id(descriptor, e.mod_id);
    descriptor["rev"] = e.mrev;
    descriptor["size"] = e.size;
    descriptor["ltim"] = e.ld;
    descriptor["loadaddr"] = e.load_addr;
    descriptor["etim"] = e.ex;
    descriptor["etyp"] = e.et;
    descriptor["entry"] = e.entry;
    return descriptor;
}

Json error_or_null(const std::exception_ptr& failure) {
    return failure ? error_json(report(failure)) : Json(nullptr);
}

const char* region_kind_name(RegionKind kind) {
    switch (kind) {
    case RegionKind::control_block: return "control_block";
    case RegionKind::module_header: return "module_header";
    case RegionKind::module_payload: return "module_payload";
    case RegionKind::module_fill: return "module_fill";
    case RegionKind::area_header: return "area_header";
    case RegionKind::descriptor: return "descriptor";
    case RegionKind::usercode_module: return "usercode_module";
    case RegionKind::free_bytes: return "free_bytes";
    case RegionKind::usercode_area: return "usercode_area";
    }
    return "";
}

// What a line of INFO's map overlaps, as data: which part of the line, the
// kind of region it reaches into and the position that names that region;
// null when the line overlaps nothing.
Json overlap_json(const Overlap* overlap) {
    if (!overlap) return nullptr;
    Json o;
    o["part"] = overlap->part == Overlap::Part::footprint    ? "footprint"
                : overlap->part == Overlap::Part::descriptor ? "descriptor"
                                                             : "data";
    o["region"] = region_kind_name(overlap->other);
    o["offset"] = overlap->other_at;
    return o;
}

// A list of a document that may be long (INFO's modules, a usercode area's
// descriptors): where it stands, by the keys from the document down, and
// how to make each of its items.
struct LongList {
    std::vector<std::string> path;
    std::size_t count = 0;
    std::function<Json(std::size_t)> item;
};

// Makes the long lists: in place as arrays, or, given `deferred`, as a null
// that holds the member's place while the list is kept to be made item by
// item as the document is written.
struct Lists {
    std::vector<LongList>* deferred = nullptr;

    Json make(std::vector<std::string> path, std::size_t count, std::function<Json(std::size_t)> item) const {
        if (deferred) {
            deferred->push_back({std::move(path), count, std::move(item)});
            return nullptr;
        }
        Json array = Json::array();
        for (std::size_t i = 0; i < count; ++i) array.push_back(item(i));
        return array;
    }
};

// The usercode area as USER lists it: the descriptors read (the end
// descriptor last when the walk reached it) and the space left, or, for a
// walk that failed, the failure instead of the space. With INFO's map, each
// descriptor also has INFO's check and what it overlaps.
Json usercode_json(const Lists& lists, const usercode::UsercodeArea& area, const ImageMap* map = nullptr) {
    Json usercode;
    usercode["offset"] = area.area_start;
    usercode["space"] = area.header.space;
    usercode["available"] = area.failure ? Json(nullptr) : Json(area.layout.available);
    usercode["modules"] = lists.make({"usercode", "modules"}, area.count, [&area, map](std::size_t i) {
        Json descriptor = descriptor_json(area.area_start, area.entry(i));
        if (map) {
            descriptor["check"] = usercode_line_check(*map, i);
            descriptor["overlap"] = overlap_json(map->usercode_overlap(i));
        }
        return descriptor;
    });
    usercode["error"] = error_or_null(area.failure);
    return usercode;
}

// How much room the new payload or module has: `needed` bytes of
// `available` under `limit`; `spare` is negative when it does not fit.
Json fit_json(std::int64_t needed, std::int64_t available, const char* limit) {
    Json fit;
    fit["needed"] = needed;
    fit["available"] = available;
    fit["spare"] = available - needed;
    fit["limit"] = limit;
    return fit;
}

// The fit of a failure that says a payload or module does not fit, if it is one.
std::optional<Json> failure_fit(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const rom::Error& e) {
        if (const auto* f = std::get_if<rom::NoRoom>(&e.facts())) {
            if (f->problem == rom::NoRoom::Problem::over_footprint) return fit_json(f->payload_size, f->footprint, "footprint");
            return fit_json(std::int64_t{rom::ModuleHeader::size} + f->footprint, std::int64_t{f->rom_size} - f->pos,
                            "end_of_rom");
        }
    } catch (const usercode::Error& e) {
        if (const auto* f = std::get_if<usercode::NoSpace>(&e.facts())) {
            if (f->where == usercode::NoSpace::Where::data)
                return fit_json(static_cast<std::int64_t>(f->needed), f->available, "usercode_area");
            return fit_json(usercode::UsercodeEntry::encoded_size,
                            static_cast<std::int64_t>(f->rom_size) - static_cast<std::int64_t>(f->at), "end_of_rom");
        }
    } catch (...) {
    }
    return std::nullopt;
}

Json changed_json(const std::vector<ByteRange>& ranges) {
    Json changed = Json::array();
    for (const ByteRange& range : ranges) changed.push_back(Json{{"from", range.from}, {"to", range.to}});
    return changed;
}

// The document of a run: what every document starts with, the ROM read,
// and for a function that writes an image whether it was a dry run.
Json run_document(const JsonRun& run) {
    Json document = base_document(run.function);
    document["rom"] = file_json(run.rom_name, run.rom_size);
    if (run.function && run.function->writes_image) document["dry_run"] = run.dry_run;
    return document;
}

// One printer per result record.
struct Printer {
    const JsonRun& run;
    Json& document;
    Lists lists;

    void output(std::uint64_t size) { document["output"] = file_json(run.output_name, size); }

    void operator()(const ModuleChange& change) {
        output(change.rom_size);
        Json module;
        module["offset"] = change.module.module_pos;
        module["type"] = module_type(change.module.current_header);
        module["old"] = header_json(change.module.current_header);
        module["new"] = header_json(change.new_header);
        document["module"] = std::move(module);
        if (change.picture)
            document["picture"] = change.picture_facts ? picture_json(*change.picture, *change.picture_facts)
                                                       : picture_json(*change.picture);
        document["fit"] = fit_json(change.new_header.compressed, change.new_header.footprint, "footprint");
        document["changed"] = changed_json({change.changed});
        document["warnings"] = warnings_json(change.warnings);
    }
    void operator()(const UsercodeChange& change) {
        output(change.rom_size);
        document["descriptor"] = descriptor_json(change.area.area_start, change.entry.entry);
        document["fit"] = fit_json(change.entry.module_size, change.area.layout.available, "usercode_area");
        document["changed"] = changed_json(change.changed);
        document["warnings"] = warnings_json(change.warnings);
    }
    void operator()(const UsercodeListing& listing) { document["usercode"] = usercode_json(lists, listing.area); }
    void operator()(const ImageMap& map) {
        const bool chain = !map.search_failure();
        const rom::ChainWalk& walk = map.chain();
        if (chain && walk.control) {
            const std::uint32_t first = walk.control->block.first_module;
            Json control;
            control["offset"] = walk.control->offset;
            control["first_module"] = first;
            control["first_module_offset"] = first & map.address_mask;
            control["first_module_past_end"] = walk.positions.empty() && walk.end == rom::ChainEnd::past_end;
            document["control_block"] = std::move(control);
        } else {
            document["control_block"] = nullptr;
        }
        document["modules"] = lists.make({"modules"}, map.checks.size(), [&map](std::size_t i) {
            const rom::ChainEntry e = map.module(i);
            Json module;
            module["offset"] = e.pos;
            put_header(module, e.header);
            module["type"] = module_type(e.header);
            module["check"] = module_line_check(map, i);
            module["overlap"] = overlap_json(map.module_overlap(i));
            return module;
        });
        Json decoding;
        decoding["limit"] = map.decode_limit;
        decoding["undecoded"] = map.undecoded;
        decoding["first_undecoded"] = map.undecoded > 0 ? Json(map.first_undecoded) : Json(nullptr);
        document["decoding"] = std::move(decoding);
        const bool owners = map.owners.has_value();
        document["usercode"] = owners && map.usercode() ? usercode_json(lists, *map.usercode(), &map) : Json(nullptr);
        // An area that could not be searched; no area at all is no failure.
        const bool searched =
            !owners || map.usercode() || report(map.usercode_failure()).code == ExitCode::RomContent;
        document["usercode_error"] = searched ? Json(nullptr) : error_json(report(map.usercode_failure()));
        document["ok"] = !map.outcome;
    }
    void operator()(const LogoRead& read) {
        document["module"] = module_json(read.module.module_pos, read.module.current_header);
        document["picture"] = picture_json(read.picture);
        std::string switches = "-lx" + std::to_string(read.picture.left) + " -ly" + std::to_string(read.picture.top);
        if (read.picture.palette) switches += " -lp";
        document["switches"] = switches;
        document["written_as"] = read.png ? "PNG" : "BMP";
        output(read.written_size);
    }
    void operator()(const ModuleRead& read) {
        document["module"] = module_json(read.module.module_pos, read.module.current_header);
        output(read.written_size);
    }
    void operator()(const UsercodeRead& read) {
        document["descriptor"] = descriptor_json(read.area.area_start, read.area.entry(read.index));
        output(read.written_size);
    }
    void operator()(const UsercodeRemoval& change) {
        output(change.rom_size);
        document["descriptor"] = descriptor_json(change.area.area_start, change.area.entry(change.removal.index));
        document["changed"] = changed_json(change.changed);
        document["warnings"] = Json::array();
    }
    void operator()(const Extraction& extraction) {
        Json folder;
        put_file(folder, "file", run.output_name);
        document["folder"] = std::move(folder);
        Json files = Json::array();
        for (const ExtractedFile& file : extraction.files) files.push_back(file_json(file.name, file.size));
        document["files"] = std::move(files);
    }
};

}  // namespace

std::string utf8_text(std::string_view bytes, bool* valid) {
    std::string text;
    text.reserve(bytes.size());
    bool all_valid = true;
    while (!bytes.empty()) {
        const std::size_t length = utf8_sequence(bytes);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            all_valid = false;
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        }
    }
    if (valid) *valid = all_valid;
    return text;
}

std::string code_point_text(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string hex_text(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0xF]);
    }
    return text;
}

Json base_document(const FunctionRow* function) {
    Json document;
    document["zozo"] = version_text();
    document["format"] = json_format;
    document["function"] = function ? Json(std::string(function->keyword)) : Json(nullptr);
    return document;
}

Json error_json(const Report& failure) {
    Json error;
    error["message"] = utf8_text(failure.message);
    error["detail"] = failure.detail.empty() ? Json(nullptr) : Json(utf8_text(failure.detail));
    if (failure.file) {
        put_file(error, "file", *failure.file);
    } else {
        error["file"] = nullptr;
    }
    error["exit_code"] = static_cast<int>(failure.code);
    return error;
}

Json picture_json(const logo::PgxImage& picture) {
    Json json;
    json["width"] = picture.width;
    json["height"] = picture.height;
    json["left"] = picture.left;
    json["top"] = picture.top;
    json["palette"] = picture.custom_palette();
    return json;
}

namespace {

// "PNG", "BMP"; null for pixels of no known file.
Json format_json(logo::PictureFormat format) {
    return format == logo::PictureFormat::Unknown ? Json(nullptr) : Json(picture_format_name(format));
}

const char* kind_name(logo::PixelKind kind) {
    switch (kind) {
    case logo::PixelKind::Palette: return "palette";
    case logo::PixelKind::Grey: return "grey";
    case logo::PixelKind::GreyAlpha: return "grey_alpha";
    case logo::PixelKind::Rgb: return "rgb";
    case logo::PixelKind::Rgba: return "rgba";
    }
    return "rgb";
}

// A BMP's compression method by name; null for other files.
Json compression_json(const logo::PictureSource& source) {
    if (source.format != logo::PictureFormat::Bmp) return nullptr;
    switch (source.compression) {
    case logo::BmpCompression::None: return "none";
    case logo::BmpCompression::Rle8: return "rle8";
    case logo::BmpCompression::Rle4: return "rle4";
    case logo::BmpCompression::BitFields:
    case logo::BmpCompression::AlphaBitFields: return "bit_fields";
    }
    return nullptr;
}

const char* choice_name(logo::ColourChoice choice) {
    switch (choice) {
    case logo::ColourChoice::Standard: return "standard";
    case logo::ColourChoice::PaletteKept: return "palette_kept";
    case logo::ColourChoice::Exact: return "exact";
    case logo::ColourChoice::Chosen: return "chosen";
    }
    return "standard";
}

Json size_json(const logo::PictureSize& size) { return Json{{"width", size.width}, {"height", size.height}}; }

}  // namespace

Json picture_json(const logo::PgxImage& picture, const logo::PictureFacts& facts) {
    Json json = picture_json(picture);
    Json source;
    source["format"] = format_json(facts.source.format);
    source["kind"] = kind_name(facts.source.kind);
    source["bits"] = facts.source.bits;
    source["compression"] = compression_json(facts.source);
    source["header_size"] =
        facts.source.format == logo::PictureFormat::Bmp ? Json(facts.source.header_size) : Json(nullptr);
    source["interlaced"] = facts.source.interlaced;
    json["source"] = std::move(source);
    json["read"] = size_json(facts.read);
    json["scaled"] = facts.was_scaled ? size_json(facts.scaled) : Json(nullptr);
    json["padding"] = facts.padding;
    json["colours"] = facts.colours;
    json["colour_choice"] = choice_name(facts.choice);
    json["dithered"] = facts.dithered;
    json["colour_loss"] = facts.colour_warning;
    return json;
}

Json warnings_json(const std::vector<Warning>& warnings) {
    Json list = Json::array();
    // The texts as a file gets them: an ID's bytes as they are, taken as code points.
    const StringText plain;
    for (const Warning& warning : warnings) list.push_back(code_point_text(warning_text(warning, plain)));
    return list;
}

std::exception_ptr result_failure(const Result& result) {
    if (const auto* map = std::get_if<ImageMap>(&result)) return map->outcome;
    if (const auto* listing = std::get_if<UsercodeListing>(&result)) return listing->area.failure;
    return nullptr;
}

namespace {

Json result_document(const JsonRun& run, const Result& result, std::vector<LongList>* deferred) {
    Json document = run_document(run);
    std::visit(Printer{run, document, Lists{deferred}}, result);
    if (const std::exception_ptr failure = result_failure(result)) document["error"] = error_json(report(failure));
    return document;
}

std::string dumped(const Json& value) {
    // Every string put in is valid UTF-8; a replacement would only hide a fault.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Writes in pieces of about 64 KiB.
class PieceWriter {
public:
    explicit PieceWriter(const std::function<void(std::string_view)>& write) : write_(write) {}
    void put(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= (64u << 10)) flush();
    }
    void flush() {
        if (!buffer_.empty()) write_(buffer_);
        buffer_.clear();
    }

private:
    const std::function<void(std::string_view)>& write_;
    std::string buffer_;
};

// `value` as json_line writes it, each long list at `path` made and written
// item by item where its member stands.
void write_value(const Json& value, std::vector<std::string>& path, const std::vector<LongList>& lists,
                 PieceWriter& out) {
    if (!value.is_object()) {
        out.put(dumped(value));
        return;
    }
    out.put("{");
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it != value.begin()) out.put(",");
        out.put(dumped(Json(it.key())));
        out.put(":");
        path.push_back(it.key());
        const auto list = std::find_if(lists.begin(), lists.end(), [&](const LongList& l) { return l.path == path; });
        if (list == lists.end()) {
            write_value(it.value(), path, lists, out);
        } else {
            out.put("[");
            for (std::size_t i = 0; i < list->count; ++i) {
                if (i > 0) out.put(",");
                out.put(dumped(list->item(i)));
            }
            out.put("]");
        }
        path.pop_back();
    }
    out.put("}");
}

}  // namespace

Json result_document(const JsonRun& run, const Result& result) { return result_document(run, result, nullptr); }

void write_result_line(const JsonRun& run, const Result& result, const std::function<void(std::string_view)>& write) {
    std::vector<LongList> lists;
    const Json document = result_document(run, result, &lists);
    PieceWriter out(write);
    std::vector<std::string> path;
    write_value(document, path, lists, out);
    out.put("\n");
    out.flush();
}

Json failure_document(const JsonRun& run, const std::exception_ptr& failure) {
    Json document = base_document(run.function);
    if (run.function && run.function->writes_image) document["dry_run"] = run.dry_run;
    document["error"] = error_json(report(failure));
    if (std::optional<Json> fit = failure_fit(failure)) document["fit"] = std::move(*fit);
    return document;
}

std::string json_line(const Json& document) { return dumped(document) + "\n"; }

}  // namespace zozo::ops
