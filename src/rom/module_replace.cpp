#include "rom/module_replace.hpp"

#include <cstdio>
#include <string>

#include "core/failure.hpp"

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

ModuleHeader replacement_header(const ModuleLookup& module, std::uint32_t rom_size, const NewPayload& payload) {
    ModuleHeader header = module.current_header;
    const std::uint64_t module_end = std::uint64_t{module.module_pos} + ModuleHeader::size + header.footprint;
    if (module_end > rom_size) {
        char detail[160];
        std::snprintf(detail, sizeof detail,
                      "The module needs %llu bytes (27 + footprint %lu) from offset 0x%lX, %llu available up to the "
                      "end of the ROM: %llu over",
                      static_cast<unsigned long long>(module_end - module.module_pos),
                      static_cast<unsigned long>(header.footprint), static_cast<unsigned long>(module.module_pos),
                      static_cast<unsigned long long>(rom_size - module.module_pos),
                      static_cast<unsigned long long>(module_end - rom_size));
        throw Failure("Out of ROM space", ExitCode::InvalidInput, detail);
    }
    if (payload.payload_size > header.footprint) {
        throw Failure("Out of ROM space", ExitCode::InvalidInput,
                      "The compressed payload needs " + std::to_string(payload.payload_size) + " bytes, " +
                          std::to_string(header.footprint) + " available in the module's footprint: " +
                          std::to_string(payload.payload_size - header.footprint) + " over");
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
