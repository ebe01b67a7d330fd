// The page's GETLOGO and GETVGA: the bytes the command line writes for them,
// from an image in memory, bound to JavaScript beside the functions of
// entry.cpp. Each reads the module as the command line does (find_module,
// expand_payload) and returns the file's bytes with the text the command line
// prints for the run (without the banner and the bell), or the failure as the
// command line reports it.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/failure.hpp"
#include "core/image.hpp"
#include "logo/bmp.hpp"
#include "logo/pgx.hpp"
#include "rom/address.hpp"
#include "rom/module_chain.hpp"
#include "rom/payload.hpp"

namespace {

using emscripten::val;
using Bytes = std::vector<std::uint8_t>;
namespace logo = zozo::logo;
namespace rom = zozo::rom;

Bytes bytes_from(const val& array) {
    Bytes bytes(array["length"].as<std::size_t>());
    if (!bytes.empty()) val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<void>("set", array);
    return bytes;
}

val bytes_to_js(std::span<const std::uint8_t> bytes) {
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data()));
}

val text_to_js(const std::string& text) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    return val::global("TextDecoder").new_(val("utf-8")).call<val>("decode", bytes_to_js({data, text.size()}));
}

std::string name_or(const val& name, const char* fallback) {
    if (name.isUndefined() || name.isNull()) return fallback;
    std::string text = val::global("String")(name).as<std::string>();
    return text.empty() ? fallback : text;
}

// The data of the module of `kind`, looked up as the command line looks it up.
Bytes module_data(const Bytes& rom_bytes, const std::string& name, rom::ModuleKind kind) {
    const auto rom_size = static_cast<std::uint32_t>(rom_bytes.size());
    zozo::MemoryImage rom_image(rom_bytes, name);
    zozo::ImageReader reader(rom_image, rom_size);
    const rom::ModuleLookup module = rom::find_module(reader, rom::address_mask_for(rom_size), kind);
    return rom::expand_payload(reader, module.module_pos, module.current_header);
}

// Runs `body`, which returns the output file's bytes and appends what a
// successful run prints to `text`; a failure becomes the command line's
// lines for it and exit code.
template <class Body>
val guarded_output(Body body) {
    std::string text;
    Bytes output;
    int code = 0;
    try {
        try {
            output = body(text);
            text += "\nDone!\n";
        } catch (const std::bad_alloc&) {
            throw zozo::Failure("Memory allocation error", zozo::ExitCode::Memory);
        }
    } catch (const zozo::Failure& failure) {
        text.clear();
        if (failure.has_file()) text += "\n" + failure.file_name();
        if (!failure.detail().empty()) text += "\n" + failure.detail();
        text += "\nERROR: " + failure.message() + "\n";
        code = static_cast<int>(failure.code());
    }
    val result = val::object();
    result.set("exitCode", code);
    result.set("bytes", code == 0 ? bytes_to_js(output) : val::null());
    result.set("messages", text_to_js(text));
    return result;
}

// getLogo(rom, name) -> { exitCode, bytes: the BMP GETLOGO writes | null, messages }
val get_logo(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    return guarded_output([&](std::string& text) {
        const logo::PgxImage picture = logo::decode_pgx(module_data(rom_bytes, name, rom::ModuleKind::Logo));
        Bytes bmp = logo::encode_bmp(picture);
        const std::string left = std::to_string(picture.left);
        const std::string top = std::to_string(picture.top);
        text += "\nLogo " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " at left " +
                left + ", top " + top + ": LOGO ... -lx" + left + " -ly" + top + (picture.palette ? " -lp" : "") +
                "\n";
        return bmp;
    });
}

// getVga(rom, name) -> { exitCode, bytes: the VGA BIOS GETVGA writes | null, messages }
val get_vga(const val& rom_js, const val& name_js) {
    const Bytes rom_bytes = bytes_from(rom_js);
    const std::string name = name_or(name_js, "ROM file");
    return guarded_output([&](std::string&) { return module_data(rom_bytes, name, rom::ModuleKind::Vga); });
}

}  // namespace

EMSCRIPTEN_BINDINGS(zozo_get) {
    emscripten::function("getLogo", &get_logo);
    emscripten::function("getVga", &get_vga);
}
