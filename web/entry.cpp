// WebAssembly binding of the browser page: the operations of src/ops on byte
// buffers, bound to JavaScript with embind. The inputs are memory sources
// named as the page names the files, the work files and the output are kept
// in memory; the operations, their checks, their failures and their texts
// are the command line's own. This file only carries values across: fields
// in as typed option values, result records out as JavaScript objects.
//
// Byte buffers cross the boundary as copies, so no JavaScript view ever
// points into the wasm heap after a call returns (the heap may grow and move).

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/byte_io.hpp"
#include "core/error.hpp"
#include "lh5/compress.hpp"
#include "logo/pgx.hpp"
#include "logo/picture.hpp"
#include "logo/picture_convert.hpp"
#include "logo/preview.hpp"
#include "ops/errors.hpp"
#include "ops/failures.hpp"
#include "ops/functions.hpp"
#include "ops/operations.hpp"
#include "ops/options.hpp"
#include "ops/staging.hpp"
#include "ops/text.hpp"

namespace {

using emscripten::val;
namespace ops = zozo::ops;
namespace logo = zozo::logo;
using Bytes = std::vector<std::uint8_t>;

// --- Crossing the boundary ------------------------------------------------

bool given(const val& value) { return !value.isUndefined() && !value.isNull(); }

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

// Text of the core, decoded as UTF-8 (file names come from the page as UTF-8;
// a byte that is not valid UTF-8 shows as U+FFFD).
val text_to_js(const std::string& text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return val::global("TextDecoder").new_(val("utf-8")).call<val>("decode", bytes_to_js({data, text.size()}));
}

// A property of a JavaScript object as text: "" when it is missing.
std::string text_field(const val& object, const char* name) {
    if (!given(object)) return {};
    const val value = object[name];
    if (!given(value)) return {};
    return val::global("String")(value).as<std::string>();
}

// A name the page gives a file, or `fallback` when it gives none.
std::string name_or(const val& name, std::string_view fallback) {
    std::string text = given(name) ? val::global("String")(name).as<std::string>() : std::string();
    return text.empty() ? std::string(fallback) : text;
}

// A switch without a value from the page's fields: true when checked.
bool flag_field(const val& fields, const char* name) {
    return given(fields) && given(fields[name]) && fields[name].as<bool>();
}

// The options of `function` from the page's fields: each value as typed after
// its switch's letters ("24" for -lx24), "" or missing for not given; lp,
// dither and fit booleans. A refused value is the command line's syntax error.
ops::Options options_from(const ops::FunctionRow& function, const val& fields) {
    ops::Options options;
    for (const std::string_view name : function.options) {
        if (name == "lp") {
            options.logo.custom_palette = flag_field(fields, "lp");
        } else if (name == "dither") {
            options.logo.dither = flag_field(fields, "dither");
        } else if (name == "fit") {
            options.logo.fit = flag_field(fields, "fit");
        } else if (const auto field = ops::field_named(name)) {
            ops::take_field(options, *field, text_field(fields, std::string(name).c_str()));
        }
    }
    return options;
}

// A picture the page decoded itself (JPEG, GIF, WebP, through the browser):
// { width, height, rgb: red, green, blue per pixel, format: "JPEG" }.
bool is_decoded_picture(const val& picture) { return given(picture) && given(picture["rgb"]); }

logo::Picture decoded_picture(const val& picture) {
    logo::Picture decoded;
    decoded.width = picture["width"].as<std::uint32_t>();
    decoded.height = picture["height"].as<std::uint32_t>();
    decoded.rgb = bytes_from(picture["rgb"]);
    decoded.source.kind = logo::PixelKind::Rgb;
    decoded.source.bits = 8;
    const std::string format = text_field(picture, "format");
    decoded.source.format = format == "JPEG"   ? logo::PictureFormat::Jpeg
                            : format == "GIF"  ? logo::PictureFormat::Gif
                            : format == "WebP" ? logo::PictureFormat::Webp
                                               : logo::PictureFormat::Unknown;
    if (decoded.rgb.size() != std::size_t{decoded.width} * decoded.height * 3)
        val::global("Error").new_(val("decoded picture: rgb holds " + std::to_string(decoded.rgb.size()) +
                                      " bytes for " + std::to_string(decoded.width) + " x " +
                                      std::to_string(decoded.height) + " pixels")).throw_();
    return decoded;
}

// Runs `body` and writes what a run prints to `out`: on success what `body`
// prints, on failure the lines the command line prints for it (without the
// bell). Returns the exit code.
template <class Body>
int guarded(ops::TextOut& out, Body body) {
    try {
        body();
    } catch (...) {
        const ops::Report failure = ops::report(std::current_exception());
        ops::print_failure(out, failure, false);
        return static_cast<int>(failure.code);
    }
    return 0;
}

zozo::lh5::Compressor& compressor() {
    static zozo::lh5::Compressor shared;
    return shared;
}

// --- Results ------------------------------------------------------------------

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

// "1.4": a header's version bytes as the listings show them.
std::string version_text(const zozo::rom::ModuleHeader& h) {
    return std::string{static_cast<char>(h.ver[0]), '.', static_cast<char>(h.ver[1])};
}

val module_to_js(const zozo::rom::ChainEntry& e, const zozo::rom::ModuleCheck& check) {
    const zozo::rom::ModuleHeader& h = e.header;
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
    m.set("type", zozo::rom::module_type_name(h));
    m.set("check", ops::module_check_text(check));
    return m;
}

// The usercode area as the map shows it: its entries (without the end
// descriptor) and the space left; or why it cannot be used; null when there
// is none.
val usercode_to_js(const ops::ImageMap& map) {
    if (!map.usercode) {
        const ops::Report failure = ops::report(map.usercode_failure);
        if (failure.code == ops::ExitCode::RomContent) return val::null();
        val result = val::object();
        result.set("error", failure.detail.empty() ? failure.message : failure.detail);
        return result;
    }
    const zozo::usercode::UsercodeArea& area = *map.usercode;
    val result = val::object();
    result.set("start", area.area_start);
    val entries = val::array();
    for (const zozo::usercode::UsercodeEntry& e : area.entries) {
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
        result.set("error", ops::report(area.failure).message);
    } else {
        result.set("available", static_cast<int>(area.layout.available));
    }
    return result;
}

// --- Bound functions ---------------------------------------------------------------

// run(fn, rom, second, fields, names) -> { exitCode, image, messages }
val run_function(const std::string& keyword, const val& rom_js, const val& second_js, const val& fields,
                 const val& names_js) {
    const ops::FunctionRow* function = nullptr;
    for (const ops::Function id : {ops::Function::dark, ops::Function::logo, ops::Function::vga, ops::Function::user_add})
        if (ops::row(id).keyword == keyword) function = &ops::row(id);
    if (!function) val::global("Error").new_(val("run(): unknown function " + keyword + " (DARK, LOGO, VGA or USER)")).throw_();

    bool takes_second = false;
    for (const ops::FileRole role : function->files) takes_second = takes_second || role == ops::FileRole::second;
    const bool second_given = takes_second && given(second_js);
    const bool decoded = second_given && function->id == ops::Function::logo && is_decoded_picture(second_js);
    std::optional<logo::Picture> picture;
    if (decoded) picture = decoded_picture(second_js);
    const Bytes rom_bytes = bytes_from(rom_js);
    const Bytes second_bytes = second_given && !decoded ? bytes_from(second_js) : Bytes{};
    const val no_name = val::undefined();
    const std::string rom_name = name_or(given(names_js) ? names_js["rom"] : no_name, "ROM file");
    const std::string second_name =
        name_or(given(names_js) ? names_js["second"] : no_name, ops::default_name(*function, ops::FileRole::second));
    const std::string output_name = name_or(given(names_js) ? names_js["output"] : no_name, "output file");

    ops::StringText out;
    std::optional<ops::MemoryOutput> output;
    const int code = guarded(out, [&] {
        const ops::Options options = options_from(*function, fields);
        if (takes_second && !second_given) throw ops::Error(ops::OptionRejected{std::string(function->missing)});
        if (rom_bytes.size() > 0xFFFFFFFFu) throw zozo::FileError(rom_name);
        zozo::MemorySource rom(rom_bytes, rom_name);
        zozo::MemorySource second(second_bytes, second_name);
        ops::MemoryStaging staging;
        output.emplace(output_name, rom_bytes.size());
        ops::Progress quiet;
        ops::Request request{rom, takes_second ? &second : nullptr, &*output, &staging, &compressor(), options};
        if (picture) request.picture = &*picture;
        const ops::Result result = function->run(request, quiet);
        const std::vector<ops::Warning>* warnings = nullptr;
        if (const auto* change = std::get_if<ops::ModuleChange>(&result)) warnings = &change->warnings;
        if (const auto* change = std::get_if<ops::UsercodeChange>(&result)) warnings = &change->warnings;
        if (warnings)
            for (const ops::Warning& warning : *warnings) ops::print_warning(out, warning);
        out.print("\nDone!\n");
    });
    val result = val::object();
    result.set("exitCode", code);
    result.set("image", code == 0 ? bytes_to_js(output->bytes()) : val::null());
    result.set("messages", text_to_js(out.text));
    return result;
}

// currentLogo(rom, name) -> the logo the image holds, read as GETLOGO reads it.
val current_logo(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    ops::StringText out;
    std::optional<logo::PgxImage> picture;
    const int code = guarded(out, [&] {
        zozo::MemorySource rom(rom_bytes, name);
        ops::Progress quiet;
        picture = ops::read_logo(rom, quiet).picture;
    });
    return code == 0 ? picture_result(*picture) : failed_result(code, out.text);
}

// convertLogo(picture, fields, name) -> the picture LOGO would put into an
// image, what was made of the file ("PNG RGB, scaled from ...", as the
// verbose line says it) and the warnings LOGO would give of it; `picture`
// is the file's bytes or a picture the page decoded.
val convert_logo(const val& picture_js, const val& fields, const val& name_js) {
    const std::string name = name_or(name_js, ops::default_name(ops::row(ops::Function::logo), ops::FileRole::second));
    ops::StringText out;
    std::optional<logo::PictureConversion> converted;
    ops::LogoOptions options;
    const int code = guarded(out, [&] {
        options = options_from(ops::row(ops::Function::logo), fields).logo;
        if (is_decoded_picture(picture_js)) {
            converted = ops::convert_logo(decoded_picture(picture_js), name, options);
        } else {
            const Bytes bytes = bytes_from(picture_js);
            zozo::MemorySource file(bytes, name);
            converted = ops::convert_logo(file, options);
        }
    });
    if (code != 0) return failed_result(code, out.text);
    val result = picture_result(converted->pgx);
    ops::StringText line;
    ops::print_logo_lines(line, converted->pgx, converted->facts);
    result.set("description", text_to_js(line.text.substr(0, line.text.find('\n'))));
    val warnings = val::array();
    val position = val::array();
    for (const ops::Warning& warning : ops::logo_warnings(converted->pgx, options, converted->facts)) {
        const val words = text_to_js(ops::warning_text(warning, line));
        warnings.call<void>("push", words);
        if (!std::holds_alternative<ops::ColourLoss>(warning)) position.call<void>("push", words);
    }
    result.set("warnings", warnings);
    result.set("positionWarnings", position);
    return result;
}

// fieldProblem(name, text) -> "" when the command line takes `text` after
// the switch of `name` ("lx"), else its detail line ("-lx-4: -lx takes only
// decimal digits, no sign").
val field_problem(const std::string& name, const val& text_js) {
    const auto field = ops::field_named(name);
    if (!field) val::global("Error").new_(val("fieldProblem(): no field " + name)).throw_();
    const std::string text = given(text_js) ? val::global("String")(text_js).as<std::string>() : std::string();
    ops::Options options;
    try {
        ops::take_field(options, *field, text);
    } catch (const zozo::Error&) {
        return text_to_js(ops::report(std::current_exception()).detail);
    }
    return val("");
}

// info(rom, name) -> INFO's map: its text as printed and its parts.
val info(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    zozo::MemorySource rom(rom_bytes, name_or(name_js, "ROM file"));
    ops::StringText out;
    std::optional<ops::ImageMap> map;
    const int code = guarded(out, [&] {
        ops::Progress quiet;
        map = ops::info(ops::Request{rom, nullptr, nullptr, nullptr, nullptr, {}}, quiet);
        ops::print_image_map(out, *map, false);
        if (map->outcome) std::rethrow_exception(map->outcome);
        out.print("\nDone!\n");
    });
    val result = val::object();
    result.set("exitCode", code);
    result.set("text", text_to_js(out.text));
    result.set("romSize", static_cast<std::uint32_t>(rom_bytes.size()));
    val control = val::null();
    val modules = val::array();
    if (map && map->walk.control) {
        control = val::object();
        control.set("offset", map->walk.control->offset);
        control.set("firstModule", map->walk.control->block.first_module);
    }
    if (map) {
        for (std::size_t i = 0; i < map->checks.size(); ++i)
            modules.call<void>("push", module_to_js(map->walk.entries[i], map->checks[i]));
    }
    result.set("controlBlock", control);
    result.set("modules", modules);
    result.set("usercode", map ? usercode_to_js(*map) : val::null());
    return result;
}

// The output of a read function (GETLOGO, GETVGA) on the image: what the
// command line writes into its output file and prints, or its failure.
val read_function(ops::Function id, const val& rom_js, const val& name_js, const ops::Options& options = {}) {
    const ops::FunctionRow& function = ops::row(id);
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    ops::StringText out;
    std::optional<ops::MemoryOutput> output;
    const int code = guarded(out, [&] {
        if (rom_bytes.size() > 0xFFFFFFFFu) throw zozo::FileError(name);
        zozo::MemorySource rom(rom_bytes, name);
        ops::MemoryStaging staging;
        output.emplace(std::string(ops::default_name(function, ops::FileRole::output)));
        ops::Progress quiet;
        const ops::Result result = function.run({rom, nullptr, &*output, &staging, &compressor(), options}, quiet);
        if (const auto* read = std::get_if<ops::LogoRead>(&result)) ops::print_logo_switches(out, read->picture);
        out.print("\nDone!\n");
    });
    val result = val::object();
    result.set("exitCode", code);
    result.set("bytes", code == 0 ? bytes_to_js(output->bytes()) : val::null());
    result.set("messages", text_to_js(out.text));
    return result;
}

// getLogo(rom, name, png) -> { exitCode, bytes: the BMP (or, with png, the
// PNG) GETLOGO writes | null, messages }
val get_logo(const val& rom_js, const val& name_js, const val& png) {
    ops::Options options;
    options.get_logo.png = given(png) && png.as<bool>();
    return read_function(ops::Function::get_logo, rom_js, name_js, options);
}

// getVga(rom, name) -> { exitCode, bytes: the VGA BIOS GETVGA writes | null, messages }
val get_vga(const val& rom_js, const val& name_js) { return read_function(ops::Function::get_vga, rom_js, name_js); }

// lh5Compress(data) -> { ok: true, payload } | { ok: false, exitCode, messages }: the
// payload an LH5 module stores for `data`.
val lh5_compress(const val& data) {
    const Bytes input = bytes_from(data);
    ops::StringText out;
    zozo::VectorSink payload;
    const int code = guarded(out, [&] {
        zozo::MemorySource source(input, "data");
        compressor().compress(source, payload);
    });
    if (code != 0) return failed_result(code, out.text);
    val result = val::object();
    result.set("ok", true);
    result.set("payload", bytes_to_js(payload.bytes));
    return result;
}

// functions() -> [{ keyword, files, options, help }]: the function table.
val functions() {
    val list = val::array();
    for (const ops::FunctionRow& function : ops::functions()) {
        val row = val::object();
        row.set("keyword", std::string(function.keyword));
        val files = val::array();
        for (const ops::FileRole role : function.files)
            files.call<void>("push", std::string(role == ops::FileRole::rom      ? "rom"
                                                 : role == ops::FileRole::second ? "second"
                                                                                 : "output"));
        row.set("files", files);
        val options = val::array();
        for (const std::string_view name : function.options) options.call<void>("push", std::string(name));
        row.set("options", options);
        row.set("help", std::string(function.help_text));
        list.call<void>("push", row);
    }
    return list;
}

}  // namespace

EMSCRIPTEN_BINDINGS(zozo) {
    emscripten::function("info", &info);
    emscripten::function("currentLogo", &current_logo);
    emscripten::function("convertLogo", &convert_logo);
    emscripten::function("runFunction", &run_function);
    emscripten::function("lh5Compress", &lh5_compress);
    emscripten::function("functions", &functions);
    emscripten::function("getLogo", &get_logo);
    emscripten::function("fieldProblem", &field_problem);
    emscripten::function("getVga", &get_vga);
}
