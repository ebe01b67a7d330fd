#include "rom/payload.hpp"

#include "core/bytes.hpp"
#include "rom/errors.hpp"
#include "lh5/decoder.hpp"

namespace zozo::rom {

namespace {

BadPayload bad_payload(BadPayload::Problem problem, std::uint32_t pos, const ModuleHeader& header) {
    return {problem, pos, header.method, header.expanded, header.compressed, header.footprint, 0, {}};
}

// The bytes of the payload behind the header at `pos`, as stored: Expanded
// bytes for a stored payload, Compress bytes for an LH5 one.
std::vector<std::uint8_t> stored_bytes(ImageReader& rom, std::uint32_t pos, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    rom.read(std::uint64_t{pos} + ModuleHeader::size, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> expand_payload(ImageReader& rom, std::uint32_t pos, const ModuleHeader& header) {
    using Problem = BadPayload::Problem;
    switch (header.method) {
    case method_stored:
        if (header.expanded > max_expanded_payload) throw Error(bad_payload(Problem::too_large, pos, header));
        return stored_bytes(rom, pos, header.expanded);
    case method_lh5: {
        if (header.compressed < 5) throw Error(bad_payload(Problem::too_short, pos, header));
        if (header.compressed > header.footprint) throw Error(bad_payload(Problem::over_footprint, pos, header));
        const std::vector<std::uint8_t> payload = stored_bytes(rom, pos, header.compressed);
        const std::uint32_t declared = get_u32le(payload.data());
        if (declared != header.expanded) {
            BadPayload facts = bad_payload(Problem::length_differs, pos, header);
            facts.declared = declared;
            throw Error(std::move(facts));
        }
        try {
            return lh5::decode_payload(payload, max_expanded_payload);
        } catch (const lh5::DecodeError& decode) {
            BadPayload facts = bad_payload(Problem::undecodable, pos, header);
            facts.reason = decode.what();
            throw Error(std::move(facts));
        }
    }
    default:
        throw Error(bad_payload(Problem::unknown_method, pos, header));
    }
}

std::optional<std::string> check_module(ImageReader& rom, std::uint32_t pos, const ModuleHeader& header) {
    const std::uint64_t payload_start = std::uint64_t{pos} + ModuleHeader::size;
    std::uint32_t stored = 0;
    switch (header.method) {
    case method_stored:
        stored = header.expanded;
        if (payload_start + stored > rom.size()) return "payload cut short";
        break;
    case method_lh5: {
        stored = header.compressed;
        if (payload_start + stored > rom.size()) return "payload cut short";
        if (stored < 5) return "LH5 data invalid";
        const std::vector<std::uint8_t> payload = stored_bytes(rom, pos, stored);
        const std::uint32_t declared = get_u32le(payload.data());
        try {
            lh5::decode_payload(payload, max_expanded_payload);
        } catch (const lh5::DecodeError&) {
            return "LH5 data invalid";
        }
        if (declared != header.expanded)
            return "expands to " + std::to_string(declared) + " bytes where the header says " +
                   std::to_string(header.expanded);
        break;
    }
    default:
        return "method " + std::to_string(header.method) + " unknown";
    }
    if (stored > header.footprint) return "payload larger than its footprint";
    if (payload_start + header.footprint > rom.size()) return "footprint past the end of the ROM";
    return std::nullopt;
}

std::string module_type_name(const ModuleHeader& header) {
    switch (header.type()) {
    case static_cast<std::uint8_t>(ModuleKind::Logo): return "logo";
    case static_cast<std::uint8_t>(ModuleKind::Vga): return "VGA BIOS";
    default: return "";
    }
}

}  // namespace zozo::rom
