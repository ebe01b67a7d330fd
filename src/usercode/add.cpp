#include "usercode/add.hpp"

#include "core/bytes.hpp"
#include "core/failure.hpp"
#include "platform/checked_io.hpp"

namespace zozo::usercode {

namespace {

Failure invalid_oprom() { return Failure("Invalid OPROM file", ExitCode::InvalidInput); }

Failure out_of_space() { return Failure("Out of usercode space", ExitCode::InvalidInput); }

// Option ROM header (0x55 0xAA, length byte in 512-byte blocks), a size that is
// a multiple of 2048, and an 8-bit sum of 0 over the whole file.
void check_option_rom(platform::Stream& file, std::uint32_t size) {
    std::uint8_t head[3];
    platform::checked_seek(file, 0);
    platform::checked_read(file, head, sizeof head);
    if (head[0] != 0x55 || head[1] != 0xAA || size % 0x800 != 0 || std::uint32_t{head[2]} * 512 != size)
        throw invalid_oprom();

    platform::checked_seek(file, 0);
    std::uint8_t total = 0;
    std::uint8_t piece[16];
    for (std::uint32_t count = 0; count < size; count += sizeof piece) {
        platform::checked_read(file, piece, sizeof piece);
        total = static_cast<std::uint8_t>(total + byte_sum(piece, sizeof piece));
    }
    if (total != 0) throw invalid_oprom();
}

}  // namespace

UsercodeEntry prepare_usercode_entry(const UsercodeLayout& layout, UsercodeOptions& options,
                                     platform::Stream& second_in, std::uint32_t second_size, bool verbose,
                                     const platform::Console& console) {
    const std::uint32_t module_size = second_size;
    switch (options.exec_type) {
    case exec_type_oprom:
        check_option_rom(second_in, second_size);
        if (options.entry_point == 0) options.entry_point = default_oprom_entry;
        break;
    case exec_type_binary:
    case exec_type_boot_loader:
        if (options.load_address == 0) options.load_address = default_load_address;
        break;
    default:
        throw Failure("Usercode execution type not supported", ExitCode::Usage);
    }

    // A module exactly as large as the space left fits.
    if (layout.available < 0 || module_size > static_cast<std::uint32_t>(layout.available)) throw out_of_space();
    if (options.entry_point >= module_size) throw Failure("Invalid usercode entry point", ExitCode::Usage);
    if (options.load_time > last_post_code || options.exec_time > last_post_code)
        throw Failure("Invalid POST progress code", ExitCode::Usage);

    if (verbose) {
        const auto& id = options.usercode_id;
        console.print("\nid:%c%c%c%c rev:%02X typ:%d siz:%lX ent:%lX lad:%lX ltim:%d etim%d\n",
                      console.image_char(id[0], true), console.image_char(id[1], true),
                      console.image_char(id[2], true), console.image_char(id[3], true), options.revision,
                      options.exec_type, static_cast<unsigned long>(module_size),
                      static_cast<unsigned long>(options.entry_point),
                      static_cast<unsigned long>(options.load_address), options.load_time, options.exec_time);
    }

    UsercodeEntry entry;
    entry.srev = 0;
    entry.res2 = 0;
    entry.res3 = 0;
    entry.mod_id = options.usercode_id;
    entry.offset = layout.data_end - layout.area_start;
    entry.size = module_size;
    entry.mrev = options.revision;
    entry.ld = options.load_time;
    entry.ex = options.exec_time;
    entry.et = options.exec_type;
    entry.load_addr = options.load_address;
    entry.entry = options.entry_point;
    entry.res1c = 0;
    // Checksum last: with Chk still 0 the sum of all 32 bytes is that of the other 31.
    entry.chk = 0;
    std::uint8_t bytes[UsercodeEntry::encoded_size];
    entry.encode(bytes);
    entry.chk = static_cast<std::uint8_t>(0 - byte_sum(bytes, sizeof bytes));

    if (verbose) print_usercode_entry(console, entry, false, true);
    return entry;
}

void write_usercode_rom(const UsercodeLayout& layout, const UsercodeEntry& entry, platform::Stream& rom_in,
                        platform::Stream& second_in, platform::Stream& out, std::uint32_t rom_size,
                        std::uint32_t second_size) {
    const std::uint64_t d = layout.data_end;
    const std::uint64_t e = layout.end_entry_pos;
    const std::uint64_t s = second_size;
    const std::uint64_t r = rom_size;
    // The space test guarantees this except when 32-bit positions wrapped in
    // an image of more than 2 GiB; nothing is written then.
    if (d + s + 32 > e || e + 32 > r) throw out_of_space();

    std::uint8_t descriptor[UsercodeEntry::encoded_size];
    entry.encode(descriptor);

    platform::checked_seek(rom_in, 0);
    platform::checked_seek(out, 0);
    platform::checked_seek(second_in, 0);
    platform::copy_bytes(rom_in, out, d);          // everything below the free bytes
    platform::copy_bytes(second_in, out, s);       // the module, at data_end
    platform::checked_seek(rom_in, d + s);
    platform::copy_bytes(rom_in, out, e - d - s);  // the free bytes left, up to the end descriptor
    platform::checked_seek(out, e - 32);
    platform::copy_bytes(rom_in, out, 32);         // the end descriptor, 32 bytes lower
    platform::checked_write(out, descriptor, sizeof descriptor);
    platform::copy_bytes(rom_in, out, r - e - 32);  // the rest of the image
}

}  // namespace zozo::usercode
