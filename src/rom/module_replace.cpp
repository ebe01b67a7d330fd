#include "rom/module_replace.hpp"

#include <string>

#include "core/failure.hpp"
#include "platform/checked_io.hpp"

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

NewPayload prepare_dark_payload(platform::Stream& tmp, ModuleHeader& header) {
    platform::checked_write(tmp, dark_payload.data(), dark_payload.size());
    if (!tmp.close()) throw Failure::file(tmp.name());
    NewPayload payload;
    payload.expanded_size = dark_expanded_size;
    payload.payload_size = platform::checked_file_size(tmp.path(), tmp.name());
    if (payload.payload_size != dark_payload.size()) {
        throw Failure("Invalid zero length file detected", ExitCode::InvalidInput);
    }
    platform::reopen_for_reading(tmp);
    header.method = method_lh5;
    return payload;
}

void write_patched_rom(platform::Stream& rom, std::uint32_t rom_size, platform::Stream& out,
                       platform::Stream& payload_stream, std::uint32_t module_pos, ModuleHeader header,
                       const NewPayload& payload, const platform::Console& console, bool verbose) {
    const std::uint64_t module_end = std::uint64_t{module_pos} + ModuleHeader::size + header.footprint;
    if (payload.payload_size > header.footprint || module_end > rom_size) {
        throw Failure("Out of ROM space", ExitCode::InvalidInput);
    }

    platform::checked_seek(rom, 0);
    platform::checked_seek(out, 0);
    platform::checked_seek(payload_stream, 0);
    platform::copy_bytes(rom, out, module_pos);

    header.expanded = payload.expanded_size;
    header.compressed = payload.payload_size;
    print_module_line(console, verbose, "New:", header);
    const auto bytes = header.encode();
    platform::checked_write(out, bytes.data(), bytes.size());

    platform::copy_bytes(payload_stream, out, payload.payload_size);
    platform::fill_bytes(out, 0xFF, header.footprint - payload.payload_size);

    platform::checked_seek(rom, module_end);
    platform::copy_bytes(rom, out, rom_size - module_end);
}

}  // namespace zozo::rom
