// WebAssembly entry point of the browser page: the core's functions on byte
// buffers, bound to JavaScript with embind. Each function composes the core
// as the command line does for the same function, with memory in place of
// files: the inputs are MemoryImages named as the page names the files, the
// output goes to a VectorSink and is read back and checked from memory
// before it is returned, and the payload is compressed from memory. Option
// values are the command line's switches, parsed by the command line's own
// parser. The text of a run is what the command line prints for it, without
// the banner and without the bell.
//
// Byte buffers cross the boundary as copies, so no JavaScript view ever
// points into the wasm heap after a call returns (the heap may grow and move).

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/checks.hpp"
#include "cli/command_line.hpp"
#include "cli/image_map.hpp"
#include "cli/listing.hpp"
#include "core/error.hpp"
#include "core/image_reader.hpp"
#include "lh5/compress.hpp"
#include "logo/convert.hpp"
#include "logo/pgx.hpp"
#include "logo/preview.hpp"
#include "platform/console.hpp"
#include "logo/blank_logo.hpp"
#include "ops/text.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/payload.hpp"
#include "rom/replace.hpp"
#include "ops/errors.hpp"
#include "ops/failures.hpp"
#include "ops/verify.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace {

using emscripten::val;
using zozo::ops::ExitCode;
using zozo::ImageReader;
using zozo::MemorySource;
namespace cli = zozo::cli;
namespace lh5 = zozo::lh5;
namespace logo = zozo::logo;
namespace rom = zozo::rom;
namespace usercode = zozo::usercode;
using Bytes = std::vector<std::uint8_t>;

// --- Crossing the boundary ------------------------------------------------

// Copies a JavaScript Uint8Array (or any array-like of bytes) into a vector.
Bytes bytes_from(const val& array) {
    Bytes bytes(array["length"].as<std::size_t>());
    if (!bytes.empty()) val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

// A new typed array of class `type` holding a copy of the bytes.
val bytes_to_js(std::span<const std::uint8_t> bytes, const char* type = "Uint8Array") {
    return val::global(type).new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

// Text the core printed, decoded as UTF-8 (file names come from the page as
// UTF-8; a byte that is not valid UTF-8 shows as U+FFFD).
val text_to_js(const std::string& text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return val::global("TextDecoder").new_(val("utf-8")).call<val>("decode", bytes_to_js({data, text.size()}));
}

// A property of a JavaScript object as text: "" when it is missing.
std::string text_field(const val& object, const char* name) {
    if (object.isUndefined() || object.isNull()) return {};
    const val value = object[name];
    if (value.isUndefined() || value.isNull()) return {};
    return val::global("String")(value).as<std::string>();
}

// A name the page gives a file, or `fallback` when it gives none.
std::string name_or(const val& name, const char* fallback) {
    if (name.isUndefined() || name.isNull()) return fallback;
    std::string text = val::global("String")(name).as<std::string>();
    return text.empty() ? fallback : text;
}

// --- What a run prints --------------------------------------------------------

// A console whose output is kept in memory. Like standard output redirected
// to a file, it is not a terminal: bytes taken from an image are printed as
// they are stored.
class MemoryConsole {
public:
    MemoryConsole() : file_(open_memstream(&buffer_, &size_)) {
        if (!file_) throw std::bad_alloc();
    }
    ~MemoryConsole() {
        std::fclose(file_);
        std::free(buffer_);
    }
    MemoryConsole(const MemoryConsole&) = delete;
    MemoryConsole& operator=(const MemoryConsole&) = delete;

    zozo::platform::Console console() const { return zozo::platform::Console(file_, false); }
    std::string text() {
        std::fflush(file_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// Runs `body` and reports a failure as the command line does: the file name
// line for a file error, the detail line when there is one, the error line
// (without the bell); the compressor's own errors as "\n<message>\n", exit
// code 1. Returns the exit code; `body` prints what a successful run prints.
template <class Body>
int guarded(const zozo::platform::Console& console, Body body) {
    try {
        body();
    } catch (...) {
        const zozo::ops::Report failure = zozo::ops::report(std::current_exception());
        if (failure.bare) {
            console.print("\n%s\n", failure.message.c_str());
        } else {
            if (failure.file) console.print("\n%s", failure.file->c_str());
            if (!failure.detail.empty()) console.print("\n%s", failure.detail.c_str());
            console.print("\nERROR: %s\n", failure.message.c_str());
        }
        return static_cast<int>(failure.code);
    }
    return 0;
}

// --- Options ---------------------------------------------------------------

// The switches of a function's fields, as typed on a command line: "-lx24",
// "-lp", "-r2A". A field left empty is a switch not given.
std::vector<std::string> switches(const std::string& function, const val& fields) {
    std::vector<std::string> out;
    const auto add = [&](const char* letters, const char* field) {
        const std::string value = text_field(fields, field);
        if (!value.empty()) out.push_back(std::string("-") + letters + value);
    };
    if (function == "LOGO") {
        add("lx", "lx");
        add("ly", "ly");
        if (!fields.isUndefined() && !fields.isNull() && fields["lp"].as<bool>()) out.push_back("-lp");
    } else if (function == "USER") {
        for (const char* name : {"id", "r", "etyp", "ltim", "etim", "la", "ent"}) add(name, name);
    }
    return out;
}

// The command line of `function` with its file arguments (placeholders: the
// names of the files are the page's) and the fields' switches, parsed as the
// command line parses it. A rejected argument is the command line's syntax
// error with its detail line.
cli::CommandLine command_line(const std::string& function, bool second_given, const val& fields) {
    std::vector<std::string> args{function, "rom"};
    if (function != "DARK" && second_given) args.push_back("input");
    args.push_back("output");
    for (std::string& s : switches(function, fields)) args.push_back(std::move(s));
    cli::CommandLine cl = cli::parse_command_line(args);
    if (cl.has(cli::SyntaxError)) throw zozo::ops::Error(zozo::ops::OptionRejected{cl.syntax_detail});
    return cl;
}

// An empty second input has nothing to put into the image.
void require_content(const Bytes& second) {
    if (second.empty()) throw cli::zero_length_file();
}

// --- The functions ---------------------------------------------------------------

lh5::Compressor& compressor() {
    static lh5::Compressor shared;
    return shared;
}

// The payload of `data`, compressed from memory.
Bytes compress(const Bytes& data) {
    MemorySource source(data, "data");
    zozo::VectorSink sink;
    compressor().compress(source, sink);
    return std::move(sink.bytes);
}

struct Names {
    std::string rom;
    std::string second;
    std::string output;
};

// The new image of a run, read back from memory for its check: an image
// whose length is not the ROM's already fails it.
struct Written {
    Written(const Bytes& bytes, std::uint32_t rom_size, const std::string& name)
        : image(bytes, name), reader(image, rom_size) {
        zozo::ops::require_image_size(bytes.size(), rom_size);
    }
    MemorySource image;
    ImageReader reader;
};

// A new payload and the data it holds compressed.
struct PreparedPayload {
    Bytes payload;
    std::uint32_t expanded_size = 0;
    const Bytes* data = nullptr;  // what the payload decodes to
};

// DARK, LOGO and VGA: looks up the module of `kind`, has `make_payload` make
// the new payload, writes the image with it and checks what was written.
template <class MakePayload>
Bytes replace_module(const Bytes& rom_bytes, const Names& names, rom::ModuleKind kind, MakePayload make_payload) {
    const auto rom_size = static_cast<std::uint32_t>(rom_bytes.size());
    MemorySource rom_image(rom_bytes, names.rom);
    ImageReader rom(rom_image, rom_size);
    const rom::ModuleLookup module = rom::find_module(rom::Image(rom), kind);
    const PreparedPayload prepared = make_payload();
    rom::NewPayload sizes;
    sizes.payload_size = static_cast<std::uint32_t>(prepared.payload.size());
    sizes.expanded_size = prepared.expanded_size;
    const rom::ModuleHeader header = rom::replacement_header(module, rom_size, sizes);
    MemorySource payload(prepared.payload, "payload");
    zozo::VectorSink out;
    out.bytes.reserve(rom_size);
    rom::write_patched_rom(rom, payload, out, module.module_pos, header);

    Written written(out.bytes, rom_size, names.output);
    MemorySource data(*prepared.data, "payload data");
    zozo::ops::verify_replacement(rom::Image(rom), rom::Image(written.reader), module, header, data);
    return std::move(out.bytes);
}

Bytes run_dark(const Bytes& rom_bytes, const Names& names) {
    const Bytes blank = logo::blank_logo();
    return replace_module(rom_bytes, names, rom::ModuleKind::Logo, [&] {
        PreparedPayload prepared;
        prepared.payload.assign(logo::blank_logo_payload.begin(), logo::blank_logo_payload.end());
        prepared.expanded_size = logo::blank_logo_size;
        prepared.data = &blank;
        return prepared;
    });
}

logo::LogoPlacement placement(const cli::CommandOptions& o) { return {o.logo_x, o.logo_y, o.custom_palette}; }

Bytes run_logo(const Bytes& rom_bytes, const Bytes& bmp_bytes, const cli::CommandOptions& o, const Names& names,
               std::string& warning) {
    Bytes pgx;
    return replace_module(rom_bytes, names, rom::ModuleKind::Logo, [&] {
        MemorySource bmp(bmp_bytes, names.second);
        const logo::PgxImage picture = logo::convert_bmp_to_pgx(bmp, placement(o));
        warning = cli::off_screen_warning(picture);
        pgx = picture.encode();
        if (pgx.empty()) throw cli::zero_length_file();
        PreparedPayload prepared;
        prepared.payload = compress(pgx);
        if (prepared.payload.empty()) throw cli::zero_length_file();
        prepared.expanded_size = static_cast<std::uint32_t>(pgx.size());
        prepared.data = &pgx;
        return prepared;
    });
}

Bytes run_vga(const Bytes& rom_bytes, const Bytes& vga_bytes, const Names& names) {
    return replace_module(rom_bytes, names, rom::ModuleKind::Vga, [&] {
        MemorySource vga(vga_bytes, names.second);
        rom::check_vga_bios(vga);
        PreparedPayload prepared;
        prepared.payload = compress(vga_bytes);
        if (prepared.payload.empty()) throw cli::zero_length_file();
        prepared.expanded_size = static_cast<std::uint32_t>(vga_bytes.size());
        prepared.data = &vga_bytes;
        return prepared;
    });
}


Bytes run_user_add(const Bytes& rom_bytes, const Bytes& module_bytes, const cli::CommandOptions& o,
                   const Names& names, const zozo::platform::Console& console, std::string& warning) {
    const auto rom_size = static_cast<std::uint32_t>(rom_bytes.size());
    MemorySource rom_image(rom_bytes, names.rom);
    ImageReader rom(rom_image, rom_size);
    const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
    const usercode::UsercodeLayout& layout = area.layout_or_throw();

    MemorySource module_image(module_bytes, names.second);
    ImageReader module(module_image, static_cast<std::uint32_t>(module_bytes.size()));
    const usercode::PreparedEntry prepared = usercode::prepare_usercode_entry(layout, cli::usercode_options(o), module);
    zozo::VectorSink out;
    out.bytes.reserve(rom_size);
    usercode::write_usercode_rom(layout, prepared.entry, rom, module, out);

    Written written(out.bytes, rom_size, names.output);
    zozo::ops::verify_usercode_added(rom, written.reader, area, prepared.entry, module);
    zozo::ops::verify_chain_after_usercode(rom::Image(rom), rom::Image(written.reader), layout);
    warning = cli::duplicate_id_warning(console, area, prepared.entry.mod_id);
    return std::move(out.bytes);
}

// --- Bound functions ---------------------------------------------------------------

// run(fn, rom, second, fields, names) -> { exitCode, image, messages }
val run_function(const std::string& function, const val& rom_js, const val& second_js, const val& fields,
                 const val& names_js) {
    if (function != "DARK" && function != "LOGO" && function != "VGA" && function != "USER")
        val::global("Error").new_(val("run(): unknown function " + function + " (DARK, LOGO, VGA or USER)")).throw_();
    const bool second_given = !second_js.isUndefined() && !second_js.isNull();
    const Bytes rom_bytes = bytes_from(rom_js);
    const Bytes second = second_given && function != "DARK" ? bytes_from(second_js) : Bytes{};
    const bool has_names = !names_js.isUndefined() && !names_js.isNull();
    const char* second_fallback = function == "LOGO"  ? "BMP file"
                                  : function == "VGA" ? "VGA BIOS file"
                                                      : "usercode file";
    const Names names{name_or(has_names ? names_js["rom"] : val::undefined(), "ROM file"),
                      name_or(has_names ? names_js["second"] : val::undefined(), second_fallback),
                      name_or(has_names ? names_js["output"] : val::undefined(), "output file")};

    MemoryConsole memory;
    const zozo::platform::Console console = memory.console();
    Bytes image;
    const int code = guarded(console, [&] {
        const cli::CommandLine cl = command_line(function, second_given, fields);
        if (rom_bytes.size() > 0xFFFFFFFFu) throw zozo::FileError(names.rom);
        if (function != "DARK") require_content(second);
        std::string warning;
        switch (cl.mode) {
        case cli::RunMode::Dark: image = run_dark(rom_bytes, names); break;
        case cli::RunMode::Logo: image = run_logo(rom_bytes, second, cl.options, names, warning); break;
        case cli::RunMode::Vga: image = run_vga(rom_bytes, second, names); break;
        case cli::RunMode::UserAdd: image = run_user_add(rom_bytes, second, cl.options, names, console, warning); break;
        default: throw zozo::ops::Error(zozo::ops::OptionRejected{});
        }
        if (!warning.empty()) cli::print_warning(console, warning);
        console.print("\nDone!\n");
    });
    val result = val::object();
    result.set("exitCode", code);
    result.set("image", code == 0 ? bytes_to_js(image) : val::null());
    result.set("messages", text_to_js(memory.text()));
    return result;
}

// The screen as the page paints it: the boot screen with the picture,
// RGBA with alpha 255.
val frame_to_js(const logo::PgxImage& picture) {
    const logo::Frame frame = logo::render_boot_screen(picture);
    const std::size_t pixels = std::size_t{logo::Frame::width} * logo::Frame::height;
    Bytes rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4] = frame.rgb[i * 3];
        rgba[i * 4 + 1] = frame.rgb[i * 3 + 1];
        rgba[i * 4 + 2] = frame.rgb[i * 3 + 2];
        rgba[i * 4 + 3] = 255;
    }
    return bytes_to_js(rgba, "Uint8ClampedArray");
}

val picture_result(const logo::PgxImage& picture) {
    val result = val::object();
    result.set("ok", true);
    result.set("width", unsigned{picture.width});
    result.set("height", unsigned{picture.height});
    result.set("left", unsigned{picture.left});
    result.set("top", unsigned{picture.top});
    result.set("customPalette", picture.custom_palette());
    result.set("frame", frame_to_js(picture));
    return result;
}

val failed_result(int code, const std::string& text) {
    val result = val::object();
    result.set("ok", false);
    result.set("exitCode", code);
    result.set("messages", text_to_js(text));
    return result;
}

// currentLogo(rom, name) -> the logo the image holds, read as GETLOGO reads it.
val current_logo(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    MemoryConsole memory;
    std::optional<logo::PgxImage> picture;
    const int code = guarded(memory.console(), [&] {
        const auto rom_size = static_cast<std::uint32_t>(rom_bytes.size());
        MemorySource rom_image(rom_bytes, name);
        ImageReader rom(rom_image, rom_size);
        const rom::Image image(rom);
        const rom::ModuleLookup module = rom::find_module(image, rom::ModuleKind::Logo);
        picture = logo::decode_pgx(rom::expand_payload(image, module.module_pos, module.current_header));
    });
    return code == 0 ? picture_result(*picture) : failed_result(code, memory.text());
}

// convertLogo(bmp, fields, name) -> the picture LOGO would put into an image.
val convert_logo(const val& bmp_js, const val& fields, const val& name_js) {
    const Bytes bmp_bytes = bytes_from(bmp_js);
    const std::string name = name_or(name_js, "BMP file");
    MemoryConsole memory;
    std::optional<logo::PgxImage> picture;
    const int code = guarded(memory.console(), [&] {
        const cli::CommandLine cl = command_line("LOGO", true, fields);
        require_content(bmp_bytes);
        MemorySource bmp(bmp_bytes, name);
        picture = logo::convert_bmp_to_pgx(bmp, placement(cl.options));
    });
    return code == 0 ? picture_result(*picture) : failed_result(code, memory.text());
}

// "1.4": a header's version bytes as the listings show them.
std::string version_text(const rom::ModuleHeader& h) {
    return std::string{static_cast<char>(h.ver[0]), '.', static_cast<char>(h.ver[1])};
}

val module_to_js(const rom::ChainEntry& e, const rom::ModuleCheck& check) {
    const rom::ModuleHeader& h = e.header;
    val m = val::object();
    m.set("offset", e.pos);
    m.set("link", h.link);
    m.set("b", unsigned{h.b});
    m.set("ver", text_to_js(version_text(h)));
    m.set("id", unsigned{h.id});
    m.set("sz", unsigned{h.sz});
    m.set("c", unsigned{h.method});
    m.set("dest", h.dest);
    m.set("expanded", h.expanded);
    m.set("compress", h.compressed);
    m.set("footprint", h.footprint);
    m.set("type", rom::module_type_name(h));
    m.set("check", zozo::ops::module_check_text(check));
    return m;
}

// The usercode area as the map shows it: its entries (without the end
// descriptor) and the space left; or why it cannot be used; null when there
// is none.
val usercode_to_js(ImageReader& rom) {
    try {
        const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
        val result = val::object();
        result.set("start", area.area_start);
        val entries = val::array();
        for (const usercode::UsercodeEntry& e : area.entries) {
            if (e.is_end()) continue;
            val entry = val::object();
            entry.set("id", text_to_js(std::string(e.mod_id.begin(), e.mod_id.end())));
            entry.set("rev", unsigned{e.mrev});
            entry.set("size", e.size);
            entry.set("ltim", unsigned{e.ld});
            entry.set("loadaddr", e.load_addr);
            entry.set("etim", unsigned{e.ex});
            entry.set("etyp", unsigned{e.et});
            entry.set("entry", e.entry);
            entries.call<void>("push", entry);
        }
        result.set("entries", entries);
        if (area.failure) {
            result.set("error", zozo::ops::report(area.failure).message);
        } else {
            result.set("available", static_cast<int>(area.layout.available));
        }
        return result;
    } catch (const zozo::Error&) {
        const zozo::ops::Report f = zozo::ops::report(std::current_exception());
        if (f.code == ExitCode::RomContent) return val::null();
        val result = val::object();
        result.set("error", f.detail.empty() ? f.message : f.detail);
        return result;
    }
}

// info(rom, name) -> INFO's map: its text as printed and its parts.
val info(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const auto rom_size = static_cast<std::uint32_t>(rom_bytes.size());
    MemorySource rom_image(rom_bytes, name_or(name_js, "ROM file"));
    val result = val::object();
    ImageReader rom(rom_image, rom_size);
    // The parts as far as the map got; the text holds a failure that ended it.
    cli::ImageMap map;
    {
        MemoryConsole memory;
        const zozo::platform::Console console = memory.console();
        const int code = guarded(console, [&] {
            cli::print_image_map(console, rom, false, &map);
            console.print("\nDone!\n");
        });
        result.set("exitCode", code);
        result.set("text", text_to_js(memory.text()));
    }
    result.set("romSize", rom_size);
    val control = val::null();
    if (map.walk.control) {
        control = val::object();
        control.set("offset", map.walk.control->offset);
        control.set("firstModule", map.walk.control->block.first_module);
    }
    val modules = val::array();
    for (std::size_t i = 0; i < map.checks.size(); ++i)
        modules.call<void>("push", module_to_js(map.walk.entries[i], map.checks[i]));
    result.set("controlBlock", control);
    result.set("modules", modules);
    result.set("usercode", usercode_to_js(rom));
    return result;
}

// lh5Compress(data) -> { ok: true, payload } | { ok: false, messages }: the
// payload an LH5 module stores for `data`.
val lh5_compress(const val& data) {
    const Bytes input = bytes_from(data);
    MemoryConsole memory;
    Bytes payload;
    const int code = guarded(memory.console(), [&] { payload = compress(input); });
    if (code != 0) return failed_result(code, memory.text());
    val result = val::object();
    result.set("ok", true);
    result.set("payload", bytes_to_js(payload));
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(zozo) {
    emscripten::function("info", &info);
    emscripten::function("currentLogo", &current_logo);
    emscripten::function("convertLogo", &convert_logo);
    emscripten::function("runFunction", &run_function);
    emscripten::function("lh5Compress", &lh5_compress);
}
