#include "rom/headers.hpp"

#include "core/bytes.hpp"

namespace zozo::rom {

SystemControlBlock SystemControlBlock::decode(const std::uint8_t* bytes) {
    SystemControlBlock block;
    block.first_module = get_u32le(bytes + first_module_offset);
    return block;
}

ModuleHeader ModuleHeader::decode(const std::uint8_t* p) {
    ModuleHeader h;
    h.link = get_u32le(p + 0);
    h.b = p[4];
    h.ver = {p[5], p[6]};
    h.id = get_u16le(p + 7);
    h.sz = p[9];
    h.method = p[10];
    h.dest = get_u32le(p + 11);
    h.expanded = get_u32le(p + 15);
    h.compressed = get_u32le(p + 19);
    h.footprint = get_u32le(p + 23);
    return h;
}

void ModuleHeader::encode(std::uint8_t* p) const {
    put_u32le(p + 0, link);
    p[4] = b;
    p[5] = ver[0];
    p[6] = ver[1];
    put_u16le(p + 7, id);
    p[9] = sz;
    p[10] = method;
    put_u32le(p + 11, dest);
    put_u32le(p + 15, expanded);
    put_u32le(p + 19, compressed);
    put_u32le(p + 23, footprint);
}

std::array<std::uint8_t, ModuleHeader::size> ModuleHeader::encode() const {
    std::array<std::uint8_t, size> bytes{};
    encode(bytes.data());
    return bytes;
}

std::string module_type_name(const ModuleHeader& header) {
    switch (header.type()) {
    case static_cast<std::uint8_t>(ModuleKind::Logo): return "logo";
    case static_cast<std::uint8_t>(ModuleKind::Vga): return "VGA BIOS";
    default: return "";
    }
}

}  // namespace zozo::rom
