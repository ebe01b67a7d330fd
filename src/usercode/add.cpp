#include "usercode/add.hpp"

#include "core/bytes.hpp"
#include "usercode/errors.hpp"

namespace zozo::usercode {

namespace {

Error invalid_oprom(NotOptionRom::Test test, std::uint32_t size, std::uint8_t blocks = 0, std::uint8_t sum = 0) {
    return Error(NotOptionRom{test, size, blocks, sum});
}

Error out_of_space(std::uint64_t needed, std::int64_t available) {
    return Error(NoSpace{.where = NoSpace::Where::data, .needed = needed, .available = available});
}

// Option ROM header (0x55 0xAA, length byte in 512-byte blocks) matching the
// file's size, a size that is a multiple of 2048, and an 8-bit sum of 0 over
// the whole file. The detail names the first test that fails.
void check_option_rom(ImageReader& file) {
    const std::uint32_t size = file.size();
    std::uint8_t head[3];
    file.read(0, head, sizeof head, {"the option ROM header", 0});
    if (head[0] != 0x55 || head[1] != 0xAA) throw invalid_oprom(NotOptionRom::Test::signature, size);
    const std::uint32_t declared = std::uint32_t{head[2]} * 512;
    if (declared != size) throw invalid_oprom(NotOptionRom::Test::size_byte, size, head[2]);
    if (size % 0x800 != 0) throw invalid_oprom(NotOptionRom::Test::multiple, size);

    std::uint8_t total = 0;
    std::uint8_t piece[16];
    for (std::uint32_t count = 0; count < size; count += sizeof piece) {
        file.read(count, piece, sizeof piece);
        total = static_cast<std::uint8_t>(total + byte_sum(piece, sizeof piece));
    }
    if (total != 0) throw invalid_oprom(NotOptionRom::Test::checksum, size, head[2], total);
}

}  // namespace

PreparedEntry prepare_usercode_entry(const UsercodeLayout& layout, const UsercodeOptions& given, ImageReader& module) {
    PreparedEntry prepared;
    UsercodeOptions& options = prepared.options;
    options = given;
    const std::uint32_t module_size = module.size();
    prepared.module_size = module_size;
    switch (options.exec_type) {
    case exec_type_oprom:
        check_option_rom(module);
        if (options.entry_point == 0) options.entry_point = default_oprom_entry;
        break;
    case exec_type_binary:
    case exec_type_boot_loader:
        if (options.load_address == 0) options.load_address = default_load_address;
        break;
    default:
        throw Error(UnsupportedType{options.exec_type});
    }

    // A module exactly as large as the space left fits.
    if (layout.available < 0 || module_size > static_cast<std::uint32_t>(layout.available))
        throw out_of_space(module_size, layout.available);
    if (options.entry_point >= module_size) throw Error(BadEntryPoint{options.entry_point, module_size});
    if (options.load_time > last_post_code || options.exec_time > last_post_code)
        throw Error(BadPostCode{options.load_time, options.exec_time});

    UsercodeEntry& entry = prepared.entry;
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
    return prepared;
}

void check_usercode_layout(const UsercodeLayout& layout, std::uint64_t module_size, std::uint64_t rom_size) {
    const std::uint64_t d = layout.data_end;
    const std::uint64_t e = layout.end_entry_pos;
    // The space test guarantees this except when 32-bit positions wrapped in
    // an image of more than 2 GiB.
    if (d + module_size + 32 > e)
        throw out_of_space(module_size, static_cast<std::int64_t>(e) - 32 - static_cast<std::int64_t>(d));
    if (e + 32 > rom_size) throw Error(NoSpace{.where = NoSpace::Where::descriptor, .at = e, .rom_size = rom_size});
}

void write_usercode_rom(const UsercodeLayout& layout, const UsercodeEntry& entry, ImageReader& rom,
                        ImageReader& module, ByteSink& out) {
    const std::uint64_t d = layout.data_end;
    const std::uint64_t e = layout.end_entry_pos;
    const std::uint64_t s = module.size();
    const std::uint64_t r = rom.size();
    check_usercode_layout(layout, s, r);

    std::uint8_t descriptor[UsercodeEntry::encoded_size];
    entry.encode(descriptor);

    rom.copy_to(out, 0, d);                   // everything below the free bytes
    module.copy_to(out, 0, s);                // the module, at data_end
    rom.copy_to(out, d + s, e - 32 - d - s);  // the free bytes left, but the 32 the end descriptor moves into
    rom.copy_to(out, e, 32);                  // the end descriptor, 32 bytes lower
    out.write(descriptor, sizeof descriptor);  // the new descriptor in its place
    rom.copy_to(out, e + 32, r - e - 32);     // the rest of the image
}

}  // namespace zozo::usercode
