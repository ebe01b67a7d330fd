#include "rom/replace.hpp"

#include "rom/errors.hpp"

namespace zozo::rom {

void check_vga_bios(ByteSource& vga) {
    std::uint8_t signature[2] = {};
    if (read_fully(vga, 0, signature, sizeof signature) != sizeof signature || signature[0] != 0x55 ||
        signature[1] != 0xAA)
        throw Error(NotVgaBios{});
}

ModuleHeader replacement_header(const ModuleLookup& module, std::uint32_t rom_size, const NewPayload& payload) {
    ModuleHeader header = module.current_header;
    const std::uint64_t module_end = std::uint64_t{module.module_pos} + ModuleHeader::size + header.footprint;
    const NoRoom facts{NoRoom::Problem::module_past_end, module.module_pos, header.footprint, rom_size,
                       payload.payload_size};
    if (module_end > rom_size) throw Error(facts);
    if (payload.payload_size > header.footprint) {
        NoRoom over = facts;
        over.problem = NoRoom::Problem::over_footprint;
        throw Error(over);
    }
    header.method = method_lh5;
    header.expanded = payload.expanded_size;
    header.compressed = payload.payload_size;
    return header;
}

void write_patched_rom(ImageReader& rom, ByteSource& payload, ByteSink& out, std::uint32_t module_pos,
                       const ModuleHeader& header) {
    const std::uint64_t module_end = std::uint64_t{module_pos} + ModuleHeader::size + header.footprint;
    rom.copy_to(out, 0, module_pos);
    const auto bytes = header.encode();
    out.write(bytes.data(), bytes.size());
    ImageReader(payload, header.compressed).copy_to(out, 0, header.compressed);
    fill_sink(out, 0xFF, header.footprint - header.compressed);
    rom.copy_to(out, module_end, rom.size() - module_end);
}

}  // namespace zozo::rom
