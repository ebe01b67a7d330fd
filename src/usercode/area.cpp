#include "usercode/area.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/bytes.hpp"
#include "usercode/errors.hpp"

namespace zozo::usercode {

UsercodeAreaHeader UsercodeAreaHeader::decode(const std::uint8_t* b) {
    UsercodeAreaHeader h;
    h.rev = b[0];
    h.chk = b[1];
    h.res2 = b[2];
    h.res3 = b[3];
    for (std::size_t i = 0; i < 4; ++i) {
        h.hdr_id[i] = b[4 + i];
        h.inv_id[i] = b[8 + i];
    }
    h.space = get_u32le(b + 12);
    return h;
}

void UsercodeAreaHeader::encode(std::uint8_t* b) const {
    b[0] = rev;
    b[1] = chk;
    b[2] = res2;
    b[3] = res3;
    for (std::size_t i = 0; i < 4; ++i) {
        b[4 + i] = hdr_id[i];
        b[8 + i] = inv_id[i];
    }
    put_u32le(b + 12, space);
}

UsercodeEntry UsercodeEntry::decode(const std::uint8_t* b) {
    UsercodeEntry e;
    e.srev = b[0];
    e.chk = b[1];
    e.res2 = b[2];
    e.res3 = b[3];
    for (std::size_t i = 0; i < 4; ++i) e.mod_id[i] = b[4 + i];
    e.offset = get_u32le(b + 8);
    e.size = get_u32le(b + 12);
    e.mrev = b[16];
    e.ld = b[17];
    e.ex = b[18];
    e.et = b[19];
    e.load_addr = get_u32le(b + 20);
    e.entry = get_u32le(b + 24);
    e.res1c = get_u32le(b + 28);
    return e;
}

void UsercodeEntry::encode(std::uint8_t* b) const {
    b[0] = srev;
    b[1] = chk;
    b[2] = res2;
    b[3] = res3;
    for (std::size_t i = 0; i < 4; ++i) b[4 + i] = mod_id[i];
    put_u32le(b + 8, offset);
    put_u32le(b + 12, size);
    b[16] = mrev;
    b[17] = ld;
    b[18] = ex;
    b[19] = et;
    put_u32le(b + 20, load_addr);
    put_u32le(b + 24, entry);
    put_u32le(b + 28, res1c);
}

UsercodeEntry UsercodeArea::entry(std::size_t index) const {
    std::uint8_t bytes[UsercodeEntry::encoded_size];
    image->read(descriptor_pos(index), bytes, sizeof bytes);
    return UsercodeEntry::decode(bytes);
}

namespace {

Error no_area() { return Error(NoArea{}); }

// Walks the descriptors from the top of the area down to the end descriptor,
// recording each one read. A failure on the way ends the walk and is kept.
void walk_descriptors(ImageReader& rom, UsercodeArea& area) {
    UsercodeLayout& layout = area.layout;
    layout.area_start = area.area_start;
    layout.data_end = area.area_start + 16;
    std::uint32_t e = area.area_start + area.header.space - 32;
    try {
        std::uint8_t bytes[UsercodeEntry::encoded_size];
        for (;;) {
            rom.read(e, bytes, sizeof bytes, {"the descriptor", e});
            const UsercodeEntry entry = UsercodeEntry::decode(bytes);
            if (entry.srev != 0 || byte_sum(bytes, sizeof bytes) != 0)
                throw Error(CorruptedArea{});
            ++area.count;
            if (entry.is_end()) {
                layout.end_entry_pos = e;
                layout.available = static_cast<std::int32_t>(e - 32 - layout.data_end);
                return;
            }
            e -= 32;
            const std::uint32_t module_end = area.area_start + entry.offset + entry.size;
            if (module_end > layout.data_end) layout.data_end = module_end;
            // A position in the file, not in the area.
            if (e <= 32) throw no_area();
        }
    } catch (const zozo::Error&) {
        area.failure = std::current_exception();
    }
}

// Whether the 16 bytes at `p` are a valid area header.
bool valid_header(const std::uint8_t* bytes) {
    return std::memcmp(bytes + 4, area_signature.data(), 4) == 0 &&
           std::memcmp(bytes + 8, area_inverse_signature.data(), 4) == 0 && bytes[0] == 0 &&
           byte_sum(bytes, UsercodeAreaHeader::encoded_size) == 0;
}

// Finds the first "UHID" that `accept` takes, as a scan from "U" to "U"
// would find them, and returns its file offset; nullopt when there is none.
// Only a "D" can end one, and none of the three bytes before it is a "D":
// after a "D" that ends no "UHID" the next one ends four bytes further on at
// the earliest. A "U" among the last three bytes of the file, whose next
// three bytes such a scan would read past the end, is the ROM file's error.
template <class Accept>
std::optional<std::uint64_t> find_header_id(ImageReader& rom, Accept accept) {
    const std::uint8_t* id = area_signature.data();
    const std::uint64_t size = rom.size();
    std::uint64_t end = 3;  // where the next candidate ends at the earliest
    while (end < size) {
        const auto index = static_cast<std::uint32_t>(end / ImageReader::block_size);
        std::uint32_t length = 0;
        const std::uint8_t* data = rom.block(index, length);
        const std::uint64_t start = std::uint64_t{index} * ImageReader::block_size;
        std::size_t i = static_cast<std::size_t>(end - start);
        while (i < length) {
            const void* d = std::memchr(data + i, id[3], length - i);
            if (!d) break;
            i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(d) - data);
            const std::uint64_t candidate = start + i - 3;
            bool match;
            if (i >= 3) {
                match = std::memcmp(data + i - 3, id, 3) == 0;
            } else {
                // The candidate begins in the block before.
                std::uint8_t head[3];
                rom.read(candidate, head, sizeof head);
                match = std::memcmp(head, id, 3) == 0;
            }
            if (match && accept(candidate)) return candidate;
            i += 4;
        }
        rom.done_with(index);
        end = start + std::max<std::size_t>(i, length);
    }
    // The last three bytes hold no "HID" of a candidate passed over.
    for (std::uint64_t u = size >= 3 ? size - 3 : 0; u < size; ++u) {
        std::uint8_t byte;
        rom.read(u, &byte, 1);
        if (byte == id[0]) rom.fail_past_end({"the usercode area header", u >= 4 ? u - 4 : 0});
    }
    return std::nullopt;
}

}  // namespace

UsercodeArea scan_usercode_area(ImageReader& rom) {
    // Every "UHID" is a candidate HdrId whose header starts 4 bytes before
    // it. A header that would start before the file is the ROM file's error;
    // one that fails a test is passed over, the search going on 4 bytes after
    // its "U" (the "HID" there holds no "U").
    std::uint8_t bytes[UsercodeAreaHeader::encoded_size];
    const auto found = find_header_id(rom, [&](std::uint64_t candidate) {
        if (candidate < 4) rom.fail();
        const auto area_start = static_cast<std::uint32_t>(candidate - 4);
        rom.read(area_start, bytes, sizeof bytes, {"the usercode area header", area_start});
        return valid_header(bytes);
    });
    if (!found) throw no_area();
    UsercodeArea area;
    area.image = &rom;
    area.header = UsercodeAreaHeader::decode(bytes);
    area.area_start = static_cast<std::uint32_t>(*found - 4);
    walk_descriptors(rom, area);
    return area;
}

UsercodeArea read_usercode_area(ImageReader& rom, std::uint32_t area_start) {
    std::uint8_t bytes[UsercodeAreaHeader::encoded_size];
    if (std::uint64_t{area_start} + sizeof bytes > rom.size()) throw no_area();
    rom.read(area_start, bytes, sizeof bytes);
    if (!valid_header(bytes)) throw no_area();
    UsercodeArea area;
    area.image = &rom;
    area.header = UsercodeAreaHeader::decode(bytes);
    area.area_start = area_start;
    walk_descriptors(rom, area);
    return area;
}

std::optional<std::uint32_t> find_area_header_in(ImageReader& rom, std::uint64_t from, std::uint64_t to,
                                                 std::uint64_t limit) {
    constexpr std::size_t header = UsercodeAreaHeader::encoded_size;
    // Headers that start from 15 bytes before `from` on, read in pieces that
    // hold every byte of the headers starting in them.
    const std::uint64_t end = std::min<std::uint64_t>({to, limit, rom.size()});
    std::uint64_t start = from >= header - 1 ? from - (header - 1) : 0;
    constexpr std::size_t piece_starts = ImageReader::block_size;
    std::vector<std::uint8_t> piece(piece_starts + header);
    while (start < end) {
        const auto starts = static_cast<std::size_t>(std::min<std::uint64_t>(piece_starts, end - start));
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(starts + header - 1, rom.size() - start));
        rom.read_through(start, piece.data(), length);
        for (std::size_t i = 0; i < starts && i + header <= length; ++i) {
            if (piece[i + 4] == area_signature[0] && valid_header(piece.data() + i))
                return static_cast<std::uint32_t>(start + i);
        }
        start += starts;
    }
    return std::nullopt;
}

}  // namespace zozo::usercode
