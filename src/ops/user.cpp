// USER: the usercode area listed, a module added to it.

#include <memory>

#include "core/image_reader.hpp"
#include "ops/check.hpp"
#include "ops/operations.hpp"
#include "ops/owner_map.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

UsercodeListing user_list(const Request& request, Progress&) {
    UsercodeListing listing;
    listing.image = std::make_shared<ImageReader>(request.rom);
    listing.area = usercode::scan_usercode_area(*listing.image);
    return listing;
}

UsercodeChange user_add(const Request& request, Progress& progress) {
    ByteSource& module_file = *request.second;
    require_content(module_file);
    UsercodeChange change;
    change.image = std::make_shared<ImageReader>(request.rom);
    ImageReader& rom = *change.image;
    change.rom_size = rom.size();
    change.area = usercode::scan_usercode_area(rom);
    progress.usercode_scanned(change.area);
    const usercode::UsercodeLayout& layout = change.area.layout_or_throw();

    ImageReader module(module_file);
    change.entry = usercode::prepare_usercode_entry(layout, descriptor_values(request.options.user), module);
    progress.entry_prepared(change.entry);
    usercode::check_usercode_layout(layout, module.size(), rom.size());

    // Before anything is written: the module's bytes, the end descriptor's
    // new place and the new descriptor in its old one lie where nothing else
    // is. Nothing outside them changes.
    constexpr std::uint32_t descriptor = usercode::UsercodeEntry::encoded_size;
    const std::uint32_t data = layout.data_end;
    const std::uint32_t end = layout.end_entry_pos;
    const std::uint64_t module_end = std::uint64_t{data} + change.entry.module_size;
    const OwnerMap owners(rom, change.area);
    owners.require_free({Change::What::usercode_module, rom::ModuleKind::Logo, data, data, module_end});
    owners.require_free({Change::What::end_descriptor, rom::ModuleKind::Logo, end - descriptor, end - descriptor, end});
    owners.require_free({Change::What::new_descriptor, rom::ModuleKind::Logo, end, end, std::uint64_t{end} + descriptor});
    change.changed = {{data, module_end}, {end - descriptor, std::uint64_t{end} + descriptor}};

    usercode::write_usercode_rom(layout, change.entry.entry, rom, module, request.output->sink());

    // After writing: what was written, read back, checked against what the
    // scan read.
    ImageReader written(read_back(*request.output, rom.size()));
    verify_usercode_added(rom, written, change.area, change.entry.entry, module);
    verify_chain_after_usercode(rom::Image(rom), rom::Image(written), layout);

    if (!request.options.user.id) change.warnings.push_back(NoId{});
    for (std::size_t i = 0; i < change.area.count; ++i) {
        if (change.area.is_end(i) || change.area.entry(i).mod_id != change.entry.entry.mod_id) continue;
        // Two modules of one ID are allowed; adding the second one is warned of.
        change.warnings.push_back(DuplicateId{change.entry.entry.mod_id});
        break;
    }
    return change;
}

}  // namespace zozo::ops
