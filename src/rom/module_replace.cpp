#include "rom/module_replace.hpp"

#include "rom/errors.hpp"

namespace zozo::rom {

const std::array<std::uint8_t, 111> dark_payload{{
    0x12, 0x58, 0x02, 0x00, 0x02, 0x68, 0x40, 0x68, 0x82, 0xD3, 0xFE, 0xF3, 0xF8, 0xCC, 0x2C, 0x68,  //
    0x38, 0xCA, 0x83, 0x68, 0x96, 0x81, 0x69, 0xD1, 0xC0, 0x1C, 0xDD, 0xE6, 0x25, 0x6A, 0x67, 0xB5,  //
    0xEB, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x80, 0x00,
}};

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
