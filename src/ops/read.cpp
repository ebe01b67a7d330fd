// INFO, GETLOGO and GETVGA: the functions that read an image.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/image_reader.hpp"
#include "logo/bmp.hpp"
#include "logo/png_writer.hpp"
#include "logo/pgx.hpp"
#include "ops/check.hpp"
#include "ops/errors.hpp"
#include "ops/operations.hpp"
#include "ops/owner_map.hpp"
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

namespace {

// The overlap of line `index` of the lines of `footprints` (or not), found
// by bisection in the map's overlaps, which are in line order.
const Overlap* find_overlap(const std::vector<Overlap>& overlaps, bool footprints, std::size_t index) {
    const auto it = std::lower_bound(overlaps.begin(), overlaps.end(), std::make_pair(!footprints, index),
                                     [](const Overlap& o, const std::pair<bool, std::size_t>& key) {
                                         return std::make_pair(o.part != Overlap::Part::footprint, std::size_t{o.line}) < key;
                                     });
    if (it == overlaps.end() || (it->part == Overlap::Part::footprint) != footprints || it->line != index) return nullptr;
    return &*it;
}

// The decoding budget of INFO: 64 times the image's size, at least 256 MiB.
std::uint64_t decode_limit_for(std::uint32_t rom_size) {
    return std::max<std::uint64_t>(std::uint64_t{64} * rom_size, std::uint64_t{256} << 20);
}

}  // namespace

const Overlap* ImageMap::module_overlap(std::size_t index) const { return find_overlap(overlaps, true, index); }
const Overlap* ImageMap::usercode_overlap(std::size_t index) const { return find_overlap(overlaps, false, index); }

ImageMap info(const Request& request, Progress&) { return map_image(std::make_shared<ImageReader>(request.rom), true); }

ImageMap map_image(std::shared_ptr<ImageReader> image, bool budget) {
    ImageMap map;
    map.image = std::move(image);
    const rom::Image rom(*map.image);
    map.rom_size = rom.size();
    map.address_mask = rom.address_mask();
    // Each payload is decoded while the payloads decoded so far add up to no
    // more than the budget; the others are checked without decoding.
    map.decode_limit = budget ? decode_limit_for(rom.size()) : std::numeric_limits<std::uint64_t>::max();
    const OwnerMap& owners = map.owners.emplace(*map.image);
    if (owners.chain_failure()) {
        map.outcome = owners.chain_failure();
        return map;
    }
    const rom::ChainWalk& walk = owners.chain();
    if (walk.control && walk.positions.empty() && walk.end == rom::ChainEnd::past_end) ++map.failed;

    rom::PayloadChecker payloads;
    map.checks.reserve(walk.positions.size());
    for (const std::uint32_t pos : walk.positions) {
        const std::uint64_t undecoded = payloads.undecoded();
        map.checks.push_back(payloads.check(rom, pos, rom::read_header(rom, pos), payloads.decoded() <= map.decode_limit));
        if (payloads.undecoded() > undecoded && map.undecoded++ == 0) map.first_undecoded = pos;
    }
    map.overlaps = owners.overlaps();

    const rom::ModuleCheck end = rom::chain_end_check(walk);
    for (std::size_t i = 0; i < walk.positions.size(); ++i) {
        if (!map.checks[i].ok() || map.module_overlap(i) || (i + 1 == walk.positions.size() && !end.ok())) ++map.failed;
    }
    const std::size_t descriptors = owners.area() ? owners.area()->count : 0;
    for (std::size_t j = 0; j < descriptors; ++j) {
        if (map.usercode_overlap(j)) ++map.failed_descriptors;
    }

    if (!walk.control) {
        map.outcome = std::make_exception_ptr(Error(NoModuleChain{}));
    } else if (map.failed > 0 || map.failed_descriptors > 0) {
        map.outcome = std::make_exception_ptr(
            Error(ModulesFailCheck{map.failed, walk.positions.size(), map.failed_descriptors, descriptors}));
    } else if (map.undecoded > 0) {
        map.outcome = std::make_exception_ptr(Error(ModulesNotDecoded{map.undecoded, walk.positions.size()}));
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
