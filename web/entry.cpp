// WebAssembly binding of the browser page: the operations of src/ops on byte
// buffers, bound to JavaScript with embind. The inputs are memory sources
// named as the page names the files, the work files and the output are kept
// in memory; the operations, their checks, their failures and their texts
// are the command line's own. This file only carries values across: fields
// in as typed option values, result records out as the JSON documents the
// command line prints under --json (ops/json.hpp), beside the bytes, the
// boot screen and the text of the run.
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
#include "ops/json.hpp"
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
// bell), the failure kept in `failure`. Returns the exit code.
template <class Body>
int guarded(ops::TextOut& out, std::exception_ptr& failure, Body body) {
    try {
        body();
    } catch (...) {
        failure = std::current_exception();
        const ops::Report report = ops::report(failure);
        ops::print_failure(out, report, false);
        return static_cast<int>(report.code);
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

// A run's answer: its exit code, what the command line prints for it, and
// its JSON document, the one --json prints.
val answer(int code, const std::string& text, const std::string& json_line) {
    val result = val::object();
    result.set("exitCode", code);
    result.set("messages", text_to_js(text));
    result.set("json", text_to_js(json_line));
    return result;
}

val answer(int code, const std::string& text, const ops::Json& document) {
    return answer(code, text, ops::json_line(document));
}

// The document of a run that returned `result` or failed with `failure`.
ops::Json document_of(const ops::JsonRun& run, const std::optional<ops::Result>& result,
                      const std::exception_ptr& failure) {
    return failure || !result ? ops::failure_document(run, failure) : ops::result_document(run, *result);
}

// A picture shown on the page: its facts and the warnings LOGO would give
// for it, or the failure that kept it from being shown, as the documents
// word them.
// `json_picture` is the picture's part of the document.
val picture_answer(int code, const std::string& text, const std::optional<logo::PgxImage>& picture,
                   const ops::Json& json_picture, const std::vector<ops::Warning>& warnings,
                   const std::exception_ptr& failure) {
    ops::Json json;
    if (picture && !failure) {
        json["picture"] = json_picture;
        json["warnings"] = ops::warnings_json(warnings);
    } else {
        json["error"] = ops::error_json(ops::report(failure));
    }
    val result = answer(code, text, json);
    result.set("frame", picture && !failure ? frame_to_js(*picture) : val::null());
    return result;
}

ops::JsonRun json_run(const ops::FunctionRow& function, const std::string& rom_name, std::size_t rom_size,
                      const std::string& output_name = {}, bool dry_run = false) {
    ops::JsonRun run;
    run.function = &function;
    run.rom_name = rom_name;
    run.rom_size = rom_size;
    run.output_name = output_name;
    run.dry_run = dry_run;
    return run;
}

// --- Bound functions ---------------------------------------------------------------

// run(fn, rom, second, fields, names, dryRun) -> { exitCode, image, messages, json }
val run_function(const std::string& keyword, const val& rom_js, const val& second_js, const val& fields,
                 const val& names_js, const val& dry_run_js) {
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
    const bool dry_run = given(dry_run_js) && dry_run_js.as<bool>();
    const Bytes rom_bytes = bytes_from(rom_js);
    const Bytes second_bytes = second_given && !decoded ? bytes_from(second_js) : Bytes{};
    const val no_name = val::undefined();
    const std::string rom_name = name_or(given(names_js) ? names_js["rom"] : no_name, "ROM file");
    const std::string second_name =
        name_or(given(names_js) ? names_js["second"] : no_name, ops::default_name(*function, ops::FileRole::second));
    const std::string output_name = name_or(given(names_js) ? names_js["output"] : no_name, "output file");

    ops::StringText out;
    std::optional<ops::MemoryOutput> output;
    std::optional<ops::Result> result;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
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
        result = function->run(request, quiet);
        const std::vector<ops::Warning>* warnings = nullptr;
        if (const auto* change = std::get_if<ops::ModuleChange>(&*result)) warnings = &change->warnings;
        if (const auto* change = std::get_if<ops::UsercodeChange>(&*result)) warnings = &change->warnings;
        if (warnings)
            for (const ops::Warning& warning : *warnings) ops::print_warning(out, warning);
        if (dry_run) {
            ops::print_dry_run(out, *result, output_name);
            out.print("\nDry run: nothing written\n");
        } else {
            out.print("\nDone!\n");
        }
    });
    val answer_js = answer(code, out.text,
                           document_of(json_run(*function, rom_name, rom_bytes.size(), output_name, dry_run), result,
                                       failure));
    // A dry run's image is checked and then let go, as the command line's is.
    answer_js.set("image", code == 0 && !dry_run ? bytes_to_js(output->bytes()) : val::null());
    return answer_js;
}

// currentLogo(rom, name) -> the logo the image holds, read as GETLOGO reads it:
// { exitCode, frame, messages, json: {picture, warnings} | {error} }
val current_logo(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    ops::StringText out;
    std::optional<logo::PgxImage> picture;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        zozo::MemorySource rom(rom_bytes, name);
        ops::Progress quiet;
        picture = ops::read_logo(rom, quiet).picture;
    });
    return picture_answer(code, out.text, picture, picture ? ops::picture_json(*picture) : ops::Json(), {}, failure);
}

// convertLogo(picture, fields, name) -> the picture LOGO would put into an
// image and the warnings LOGO would give of it, as its document has them,
// with `description`: what LOGO's -v line says was made of the file ("Logo
// 640 x 421 at left 0, top 29, PNG RGB, scaled from ..."); `picture` is the
// file's bytes or a picture the page decoded.
val convert_logo(const val& picture_js, const val& fields, const val& name_js) {
    const std::string name = name_or(name_js, ops::default_name(ops::row(ops::Function::logo), ops::FileRole::second));
    ops::StringText out;
    std::optional<logo::PictureConversion> converted;
    ops::LogoOptions options;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        options = options_from(ops::row(ops::Function::logo), fields).logo;
        if (is_decoded_picture(picture_js)) {
            converted = ops::convert_logo(decoded_picture(picture_js), name, options);
        } else {
            const Bytes bytes = bytes_from(picture_js);
            zozo::MemorySource file(bytes, name);
            converted = ops::convert_logo(file, options);
        }
    });
    if (!converted) return picture_answer(code, out.text, std::nullopt, {}, {}, failure);
    val result = picture_answer(code, out.text, converted->pgx, ops::picture_json(converted->pgx, converted->facts),
                                ops::logo_warnings(converted->pgx, options, converted->facts), failure);
    ops::StringText line;
    ops::print_logo_lines(line, converted->pgx, converted->facts);
    result.set("description", text_to_js(line.text.substr(0, line.text.find('\n'))));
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

// info(rom, name) -> { exitCode, text, json }: INFO's text as printed and its document.
val info(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    zozo::MemorySource rom(rom_bytes, name);
    ops::StringText out;
    std::optional<ops::Result> map;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        ops::Progress quiet;
        map = ops::info(ops::Request{rom, nullptr, nullptr, nullptr, nullptr, {}}, quiet);
        const ops::ImageMap& image_map = std::get<ops::ImageMap>(*map);
        ops::print_image_map(out, image_map, false);
        if (image_map.outcome) std::rethrow_exception(image_map.outcome);
        out.print("\nDone!\n");
    });
    // INFO's own outcome is part of its map's document.
    const ops::JsonRun run = json_run(ops::row(ops::Function::info), name, rom_bytes.size());
    // The document is written without being held whole as a tree: a map of
    // millions of modules takes its text's bytes, not ten times more.
    std::string line;
    if (map) {
        ops::write_result_line(run, *map, [&](std::string_view piece) { line += piece; });
    } else {
        line = ops::json_line(ops::failure_document(run, failure));
    }
    val result = answer(code, out.text, line);
    result.set("text", result["messages"]);
    return result;
}

// The choice of GETUSER and DELUSER: the module's ID as the map gave its
// bytes (a Uint8Array of 4) or as text that -id takes (blank filled), and
// its place among the modules of that ID (from 1; undefined for the only
// one). A refused value is the command line's syntax error.
void choose(ops::Options& options, const val& id_js, const val& at_js) {
    if (given(id_js) && id_js.instanceof(val::global("Uint8Array"))) {
        const Bytes id = bytes_from(id_js);
        if (id.size() != 4) throw ops::Error(ops::OptionRejected{"-id: an ID has 1 to 4 characters"});
        options.user.id = {{id[0], id[1], id[2], id[3]}};
    } else if (given(id_js)) {
        ops::take_field(options, ops::Field::id, val::global("String")(id_js).as<std::string>());
    }
    if (given(at_js)) ops::take_field(options, ops::Field::at, val::global("String")(at_js).as<std::string>());
}

// A run of `function` on the image with its output in memory: what the
// command line prints for it and its document, and the output's bytes under
// `bytes_key` (null when the run failed). `choice` sets the options
// (GETLOGO's PNG, the module GETUSER and DELUSER choose); `expected_size` is
// the output's expected length.
template <class Choice>
val run_with_output(ops::Function id, const Bytes& rom_bytes, const std::string& rom_name,
                    const std::string& output_name, std::size_t expected_size, Choice choice, const char* bytes_key) {
    const ops::FunctionRow& function = ops::row(id);
    ops::StringText out;
    std::optional<ops::MemoryOutput> output;
    std::optional<ops::Result> result;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        ops::Options options;
        choice(options);
        if (rom_bytes.size() > 0xFFFFFFFFu) throw zozo::FileError(rom_name);
        zozo::MemorySource rom(rom_bytes, rom_name);
        ops::MemoryStaging staging;
        output.emplace(output_name, expected_size);
        ops::Progress quiet;
        result = function.run({rom, nullptr, &*output, &staging, &compressor(), options}, quiet);
        if (const auto* read = std::get_if<ops::LogoRead>(&*result)) ops::print_logo_switches(out, read->picture);
        out.print("\nDone!\n");
    });
    val answer_js = answer(code, out.text,
                           document_of(json_run(function, rom_name, rom_bytes.size(), output_name), result, failure));
    answer_js.set(bytes_key, code == 0 ? bytes_to_js(output->bytes()) : val::null());
    return answer_js;
}

// The output of a read function (GETLOGO, GETVGA, GETUSER) on the image:
// what the command line writes into its output file and prints, and its
// document.
template <class Choice>
val read_function(ops::Function id, const val& rom_js, const val& name_js, Choice choice) {
    const std::string output_name(ops::default_name(ops::row(id), ops::FileRole::output));
    return run_with_output(id, bytes_from(rom_js), name_or(name_js, "ROM file"), output_name, 0, choice, "bytes");
}

// getLogo(rom, name, png) -> { exitCode, bytes: the BMP (or, with png, the
// PNG) GETLOGO writes | null, messages, json }
val get_logo(const val& rom_js, const val& name_js, const val& png_js) {
    const bool png = given(png_js) && png_js.as<bool>();
    return read_function(ops::Function::get_logo, rom_js, name_js,
                         [png](ops::Options& options) { options.get_logo.png = png; });
}

// getVga(rom, name) -> { exitCode, bytes: the VGA BIOS GETVGA writes | null, messages, json }
val get_vga(const val& rom_js, const val& name_js) {
    return read_function(ops::Function::get_vga, rom_js, name_js, [](ops::Options&) {});
}

// getUser(rom, id, at, name) -> { exitCode, bytes: the module GETUSER writes | null, messages, json }
val get_user(const val& rom_js, const val& id_js, const val& at_js, const val& name_js) {
    return read_function(ops::Function::get_user, rom_js, name_js,
                         [&](ops::Options& options) { choose(options, id_js, at_js); });
}

// deleteUser(rom, id, at, names) -> { exitCode, image | null, messages, json }: DELUSER's new image.
val delete_user(const val& rom_js, const val& id_js, const val& at_js, const val& names_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const val no_name = val::undefined();
    const std::string rom_name = name_or(given(names_js) ? names_js["rom"] : no_name, "ROM file");
    const std::string output_name = name_or(given(names_js) ? names_js["output"] : no_name, "output file");
    return run_with_output(ops::Function::del_user, rom_bytes, rom_name, output_name, rom_bytes.size(),
                           [&](ops::Options& options) { choose(options, id_js, at_js); }, "image");
}

// extract(rom, name) -> { exitCode, files: [{ name, bytes }] | null, messages, json }:
// the files EXTRACT writes into its folder, in the order written.
val extract(const val& rom_js, const val& name_js) {
    const ops::FunctionRow& function = ops::row(ops::Function::extract);
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    const std::string folder_name(ops::default_name(function, ops::FileRole::folder));
    ops::StringText out;
    std::optional<ops::MemoryFolder> folder;
    std::optional<ops::Result> result;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        if (rom_bytes.size() > 0xFFFFFFFFu) throw zozo::FileError(name);
        zozo::MemorySource rom(rom_bytes, name);
        folder.emplace(folder_name);
        ops::Progress quiet;
        result = function.run({rom, nullptr, nullptr, nullptr, nullptr, {}, &*folder}, quiet);
        out.print("\nDone!\n");
    });
    val files = val::null();
    if (code == 0) {
        files = val::array();
        for (ops::MemoryFolder::File& file : folder->files()) {
            val entry = val::object();
            entry.set("name", text_to_js(file.name));
            entry.set("bytes", bytes_to_js(file.output.bytes()));
            files.call<void>("push", entry);
        }
    }
    val answer_js =
        answer(code, out.text, document_of(json_run(function, name, rom_bytes.size(), folder_name), result, failure));
    answer_js.set("files", files);
    return answer_js;
}

// lh5Compress(data) -> { ok: true, payload } | { ok: false, exitCode, messages }: the
// payload an LH5 module stores for `data`.
val lh5_compress(const val& data) {
    const Bytes input = bytes_from(data);
    ops::StringText out;
    zozo::VectorSink payload;
    std::exception_ptr failure;
    const int code = guarded(out, failure, [&] {
        zozo::MemorySource source(input, "data");
        compressor().compress(source, payload);
    });
    val result = val::object();
    result.set("ok", code == 0);
    if (code != 0) {
        result.set("exitCode", code);
        result.set("messages", text_to_js(out.text));
        return result;
    }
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
                                                 : role == ops::FileRole::folder ? "folder"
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
    emscripten::function("getUser", &get_user);
    emscripten::function("deleteUser", &delete_user);
    emscripten::function("extract", &extract);
}
