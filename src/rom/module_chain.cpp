#include "rom/module_chain.hpp"

#include <algorithm>
#include <cstring>

#include "core/bytes.hpp"
#include "rom/errors.hpp"

namespace zozo::rom {

namespace {

constexpr std::size_t signature_size = SystemControlBlock::signature.size();

Error no_module(ModuleKind kind) { return Error(NoModule{kind}); }

}  // namespace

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

std::optional<std::uint32_t> find_signature(ImageReader& rom, std::uint64_t from) {
    const std::uint8_t* sig = SystemControlBlock::signature.data();
    std::uint64_t pos = from;
    while (pos < rom.size()) {
        const auto index = static_cast<std::uint32_t>(pos / ImageReader::block_size);
        std::uint32_t length = 0;
        const std::uint8_t* data = rom.block(index, length);
        const std::uint64_t start = std::uint64_t{index} * ImageReader::block_size;

        // Signatures that lie wholly inside this block. Only a "Z" can end
        // one, and none of the five bytes before it is a "Z": after a "Z" that
        // ends no signature the next candidate ends six bytes further on.
        std::size_t i = static_cast<std::size_t>(pos - start);
        while (i + signature_size <= length) {
            const void* z = std::memchr(data + i + signature_size - 1, sig[signature_size - 1],
                                        length - (i + signature_size - 1));
            if (!z) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data) - (signature_size - 1);
            if (std::memcmp(data + i, sig, signature_size - 1) == 0) return static_cast<std::uint32_t>(start + i);
            i += signature_size;
        }
        // A "B" in the last five bytes of the block is followed by bytes of the
        // next block, or by the end of the file, which is a failed read.
        const std::size_t tail = std::max<std::size_t>(static_cast<std::size_t>(pos - start),
                                                       length >= signature_size - 1 ? length - (signature_size - 1) : 0);
        for (std::size_t p = tail; p < length; ++p) {
            if (data[p] != sig[0]) continue;
            std::uint8_t rest[signature_size - 1];
            rom.read(start + p + 1, rest, sizeof rest, {"the control block", start + p});
            if (std::memcmp(rest, sig + 1, sizeof rest) == 0) return static_cast<std::uint32_t>(start + p);
        }
        rom.release(index);
        pos = start + length;
    }
    return std::nullopt;
}

void check_module_payload(ImageReader& rom, std::uint32_t module_pos, const ModuleHeader& header) {
    switch (header.method) {
    case method_stored:
        rom.require(std::uint64_t{module_pos} + ModuleHeader::size, std::min(header.expanded, max_checked_payload),
                    {"the stored payload of the module", module_pos});
        return;
    case method_lh5:
        return;
    default:
        throw Error(UnknownMethod{module_pos, header.method});
    }
}

bool module_acceptable(ImageReader& rom, std::uint32_t module_pos, const ModuleHeader& header, ModuleKind kind) {
    check_module_payload(rom, module_pos, header);
    return kind != ModuleKind::Vga || header.footprint == vga_footprint;
}

std::optional<ControlBlockAt> find_control_block(ImageReader& reader, std::uint32_t address_mask) {
    // The first control block whose pointer maps to a non-zero offset starts
    // the chain; the search goes on behind a block with a zero pointer.
    std::uint64_t from = 0;
    while (auto found = find_signature(reader, from)) {
        std::uint8_t block[SystemControlBlock::size];
        reader.read(*found, block, sizeof block, {"the control block", *found});
        const SystemControlBlock decoded = SystemControlBlock::decode(block);
        if ((decoded.first_module & address_mask) != 0) return ControlBlockAt{*found, decoded};
        from = std::uint64_t{*found} + SystemControlBlock::size;
    }
    return std::nullopt;
}

ModuleLookup find_module(ImageReader& reader, std::uint32_t address_mask, ModuleKind kind) {
    const auto control = find_control_block(reader, address_mask);
    std::uint32_t chain = control ? control->block.first_module & address_mask : 0;

    // A chain that loops never reaches 0; no chain of separate headers has
    // more steps than the file has room for headers.
    const std::uint32_t max_steps = reader.size() / ModuleHeader::size;
    for (std::uint32_t step = 0; chain != 0 && step < max_steps; ++step) {
        std::uint8_t bytes[ModuleHeader::size];
        reader.read(chain, bytes, sizeof bytes, {"the module header", chain});
        ModuleHeader header = ModuleHeader::decode(bytes);
        if (header.type() == static_cast<std::uint8_t>(kind) && module_acceptable(reader, chain, header, kind)) {
            return {chain, header, *control};
        }
        chain = header.link & address_mask;
    }
    throw no_module(kind);
}

}  // namespace zozo::rom
