// USER: the usercode area listed, a module added to it.

#include "core/image_reader.hpp"
#include "ops/check.hpp"
#include "ops/operations.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

UsercodeListing user_list(const Request& request, Progress&) {
    ImageReader rom(request.rom);
    return {usercode::scan_usercode_area(rom)};
}

UsercodeChange user_add(const Request& request, Progress& progress) {
    ByteSource& module_file = *request.second;
    require_content(module_file);
    ImageReader rom(request.rom);
    UsercodeChange change;
    change.rom_size = rom.size();
    change.area = usercode::scan_usercode_area(rom);
    progress.usercode_scanned(change.area);
    const usercode::UsercodeLayout& layout = change.area.layout_or_throw();

    ImageReader module(module_file);
    change.entry = usercode::prepare_usercode_entry(layout, descriptor_values(request.options.user), module);
    progress.entry_prepared(change.entry);

    // Before anything is written: the bytes this run changes, the module's
    // data, the end descriptor's new place and the new descriptor in its old
    // one. Nothing outside them changes.
    constexpr std::uint64_t descriptor = usercode::UsercodeEntry::encoded_size;
    change.changed = {{layout.data_end, std::uint64_t{layout.data_end} + change.entry.module_size},
                      {layout.end_entry_pos - descriptor, std::uint64_t{layout.end_entry_pos} + descriptor}};

    usercode::write_usercode_rom(layout, change.entry.entry, rom, module, request.output->sink());

    // After writing: what was written, read back, checked against what the
    // scan read.
    ImageReader written(read_back(*request.output, rom.size()));
    verify_usercode_added(rom, written, change.area, change.entry.entry, module);
    verify_chain_after_usercode(rom::Image(rom), rom::Image(written), layout);

    if (!request.options.user.id) change.warnings.push_back(NoId{});
    for (const auto& entry : change.area.entries) {
        if (entry.is_end() || entry.mod_id != change.entry.entry.mod_id) continue;
        // Two modules of one ID are allowed; adding the second one is warned of.
        change.warnings.push_back(DuplicateId{entry.mod_id});
        break;
    }
    return change;
}

}  // namespace zozo::ops
