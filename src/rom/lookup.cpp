#include "rom/lookup.hpp"

#include "rom/chain.hpp"
#include "rom/control_block.hpp"
#include "rom/errors.hpp"
#include "rom/payload.hpp"

namespace zozo::rom {

bool module_acceptable(const Image& rom, std::uint32_t pos, const ModuleHeader& header, ModuleKind kind) {
    check_payload_for_lookup(rom, pos, header);
    return kind != ModuleKind::Vga || header.footprint == vga_footprint;
}

ModuleLookup find_module(const Image& rom, ModuleKind kind) {
    const auto control = find_control_block(rom);
    // A chain that loops never reaches 0; no chain of separate headers has
    // more steps than the file has room for headers.
    ChainWalker walker(rom, control, rom.size() / ModuleHeader::size);
    while (const auto entry = walker.next()) {
        if (entry->header.type() == static_cast<std::uint8_t>(kind) &&
            module_acceptable(rom, entry->pos, entry->header, kind))
            return {entry->pos, entry->header, *control};
    }
    if (walker.end() == ChainEnd::past_end) rom.bytes().fail_past_end({"the module header", walker.end_pointer()});
    throw Error(NoModule{kind, control.has_value()});
}

}  // namespace zozo::rom
