// INFO, GETLOGO and GETVGA: the functions that read an image.

#include <vector>

#include "core/image_reader.hpp"
#include "logo/bmp.hpp"
#include "logo/png_writer.hpp"
#include "logo/pgx.hpp"
#include "ops/check.hpp"
#include "ops/errors.hpp"
#include "ops/operations.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/payload.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

namespace {

// The data of the module of `kind`, found as DARK, LOGO and VGA find it.
std::vector<std::uint8_t> module_data(const rom::Image& rom, Function function, rom::ModuleKind kind,
                                      Progress& progress, rom::ModuleLookup& module) {
    module = find_module(rom, kind, function);
    progress.module_found(module);
    return rom::expand_payload(rom, module.module_pos, module.current_header);
}

}  // namespace

ImageMap info(const Request& request, Progress&) {
    ImageReader bytes(request.rom);
    const rom::Image rom(bytes);
    ImageMap map;
    map.rom_size = rom.size();
    map.address_mask = rom.address_mask();
    try {
        map.walk = rom::walk_chain(rom);
    } catch (const zozo::Error&) {
        map.search_failure = map.outcome = std::current_exception();
    }
    const rom::ChainWalk& walk = map.walk;
    if (!map.search_failure) {
        if (walk.control && walk.entries.empty() && walk.end == rom::ChainEnd::past_end) ++map.failed;
        for (std::size_t i = 0; i < walk.entries.size(); ++i) {
            const rom::ModuleCheck& check = map.checks.emplace_back(rom::check_chain_module(rom, walk, i));
            if (!check.ok()) ++map.failed;
        }
    }
    // The usercode area never decides how INFO ends.
    try {
        map.usercode = usercode::scan_usercode_area(bytes);
    } catch (const zozo::Error&) {
        map.usercode_failure = std::current_exception();
    }
    if (map.search_failure) return map;
    if (!walk.control) {
        map.outcome = std::make_exception_ptr(Error(NoModuleChain{}));
    } else if (map.failed > 0) {
        map.outcome = std::make_exception_ptr(Error(ModulesFailCheck{map.failed, walk.entries.size()}));
    }
    return map;
}

LogoRead read_logo(ByteSource& rom_file, Progress& progress) {
    ImageReader bytes(rom_file);
    LogoRead read;
    read.picture =
        logo::decode_pgx(module_data(rom::Image(bytes), Function::get_logo, rom::ModuleKind::Logo, progress, read.module));
    return read;
}

LogoRead get_logo(const Request& request, Progress& progress) {
    LogoRead read = read_logo(request.rom, progress);
    read.png = request.options.get_logo.png;
    const std::vector<std::uint8_t> file = read.png ? logo::encode_png(read.picture) : logo::encode_bmp(read.picture);
    write_checked(*request.output, file);
    read.written_size = static_cast<std::uint32_t>(file.size());
    return read;
}

ModuleRead get_vga(const Request& request, Progress& progress) {
    ImageReader bytes(request.rom);
    ModuleRead read;
    const std::vector<std::uint8_t> data =
        module_data(rom::Image(bytes), Function::get_vga, rom::ModuleKind::Vga, progress, read.module);
    write_checked(*request.output, data);
    read.written_size = static_cast<std::uint32_t>(data.size());
    return read;
}

}  // namespace zozo::ops
