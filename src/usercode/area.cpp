#include "usercode/area.hpp"

#include <cstring>
#include <vector>

#include "core/bytes.hpp"
#include "core/failure.hpp"
#include "platform/checked_io.hpp"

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

namespace {

// An ID byte for "%c": exact when redirected, control bytes other than NUL
// shown as "." on a terminal.
int id_char(const platform::Console& console, std::uint8_t byte) { return console.image_char(byte, true); }

unsigned long ul(std::uint32_t v) { return v; }

// Reads the descriptors, which are met from the top of the area downward. A
// backward seek past the stream's buffer would refill it for every
// descriptor, so blocks ending at the wanted descriptor are read instead.
class DescriptorReader {
public:
    explicit DescriptorReader(platform::Stream& stream) : stream_(stream) {}

    // The 32 bytes at `pos`; a descriptor not wholly inside the file is the
    // stream's file error.
    void read(std::uint32_t pos, std::uint8_t* out) {
        const std::uint64_t end = std::uint64_t{pos} + UsercodeEntry::encoded_size;
        if (pos < start_ || end > end_) {
            const std::uint64_t start = end > platform::Stream::buffer_size ? end - platform::Stream::buffer_size : 0;
            block_.resize(static_cast<std::size_t>(end - start));
            platform::checked_seek(stream_, start);
            platform::checked_read(stream_, block_.data(), block_.size());
            start_ = start;
            end_ = end;
        }
        std::memcpy(out, block_.data() + (pos - start_), UsercodeEntry::encoded_size);
    }

private:
    platform::Stream& stream_;
    std::vector<std::uint8_t> block_;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
};

Failure no_area() { return Failure("BIOS ROM contains no usercode area", ExitCode::RomContent); }

UsercodeLayout walk_descriptors(platform::Stream& rom_in, const UsercodeAreaHeader& header,
                                std::uint32_t area_start, bool list, bool verbose,
                                const platform::Console& console) {
    UsercodeLayout layout;
    layout.area_start = area_start;
    layout.data_end = area_start + 16;
    std::uint32_t e = area_start + header.space - 32;
    if (list) console.print("\n id  rev   size   ltim loadaddr etim etyp   entry\n");

    DescriptorReader reader(rom_in);
    std::uint8_t bytes[UsercodeEntry::encoded_size];
    for (;;) {
        reader.read(e, bytes);
        const UsercodeEntry entry = UsercodeEntry::decode(bytes);
        if (entry.srev != 0 || byte_sum(bytes, sizeof bytes) != 0)
            throw Failure("BIOS ROM contains corrupted usercode area", ExitCode::RomContent);
        print_usercode_entry(console, entry, list, verbose);
        if (entry.is_end()) {
            layout.end_entry_pos = e;
            layout.available = static_cast<std::int32_t>(e - 32 - layout.data_end);
            if (list) console.print("\nAvailable usercode space: %ld bytes\n", static_cast<long>(layout.available));
            return layout;
        }
        e -= 32;
        const std::uint32_t module_end = area_start + entry.offset + entry.size;
        if (module_end > layout.data_end) layout.data_end = module_end;
        // A position in the file, not in the area.
        if (e <= 32) throw no_area();
    }
}

}  // namespace

UsercodeLayout scan_usercode_area(platform::Stream& rom_in, std::uint32_t rom_size, bool list, bool verbose,
                                  const platform::Console& console) {
    // Byte-wise search through the stream. Each 'U' is a candidate whose
    // next three bytes are compared with "HID"; when they differ the search
    // goes on at the byte after the 'U'. While those three bytes lie inside
    // the file they are taken one by one and the search continues from the
    // first one that differs (the bytes that matched are 'H' or 'I', never a
    // 'U'), so no candidate costs a step back.
    platform::checked_seek(rom_in, 0);
    constexpr int none = -2;
    std::uint32_t p = 0;  // position of the byte under test
    int c = none;         // that byte, when already read
    while (p < rom_size) {
        if (c == none) c = rom_in.get();
        if (c != area_signature[0]) {
            ++p;
            c = none;
            continue;
        }
        c = none;
        if (rom_size - p >= 4) {
            std::uint32_t k = 1;
            for (; k < 4; ++k) {
                const int b = rom_in.get();
                if (b < 0) throw Failure::file(rom_in.name());
                if (b != area_signature[k]) {
                    c = b;
                    break;
                }
            }
            if (k < 4) {
                p += k;
                continue;
            }
        } else {
            // Fewer than three bytes follow this 'U' by the file's size.
            std::uint8_t rest[3];
            platform::checked_read(rom_in, rest, sizeof rest);
            if (std::memcmp(rest, area_signature.data() + 1, sizeof rest) != 0) {
                platform::checked_seek(rom_in, p + 1);
                ++p;
                continue;
            }
        }
        // The signature is the header's HdrId, four bytes in.
        const std::uint32_t area_start = p - 4;
        std::uint8_t bytes[UsercodeAreaHeader::encoded_size];
        platform::checked_seek(rom_in, area_start);
        platform::checked_read(rom_in, bytes, sizeof bytes);
        if (std::memcmp(bytes + 4, area_signature.data(), 4) != 0 ||
            std::memcmp(bytes + 8, area_inverse_signature.data(), 4) != 0 || bytes[0] != 0 ||
            byte_sum(bytes, sizeof bytes) != 0) {
            // Passed over: the search goes on at p + 1, where "HID" stands,
            // so the next possible candidate is at p + 4.
            platform::checked_seek(rom_in, p + 4);
            p += 4;
            continue;
        }
        const UsercodeAreaHeader header = UsercodeAreaHeader::decode(bytes);
        if (verbose) print_area_header(console, header);
        return walk_descriptors(rom_in, header, area_start, list, verbose, console);
    }
    throw no_area();
}

void print_area_header(const platform::Console& console, const UsercodeAreaHeader& h) {
    console.print("\nRev Chk Res2 Res3 HdrId InvId    Space\n");
    console.print("%02X  %02X  %02X   %02X   %c%c%c%c  %08lX %08lX\n", h.rev, h.chk, h.res2, h.res3,
                  id_char(console, h.hdr_id[0]), id_char(console, h.hdr_id[1]), id_char(console, h.hdr_id[2]),
                  id_char(console, h.hdr_id[3]), ul(get_u32le(h.inv_id.data())), ul(h.space));
}

void print_usercode_entry(const platform::Console& console, const UsercodeEntry& e, bool list, bool verbose) {
    const int c0 = id_char(console, e.mod_id[0]), c1 = id_char(console, e.mod_id[1]),
              c2 = id_char(console, e.mod_id[2]), c3 = id_char(console, e.mod_id[3]);
    if (verbose) {
        console.print("\nSRev Chk Res2 Res3\nModId Offset   Size     MRev LD EX ET LoadAddr Entry    Res1C\n");
        console.print("%02X   %02X  %02X   %02X\n%c%c%c%c  %08lX %08lX %02X   %02X %02X %02X %08lX %08lX %08lX\n",
                      e.srev, e.chk, e.res2, e.res3, c0, c1, c2, c3, ul(e.offset), ul(e.size), e.mrev, e.ld, e.ex,
                      e.et, ul(e.load_addr), ul(e.entry), ul(e.res1c));
    }
    if (list) {
        console.print("%c%c%c%c %02X  %08lX  %02X  %08lX  %02X   %02X  %08lX\n", c0, c1, c2, c3, e.mrev, ul(e.size),
                      e.ld, ul(e.load_addr), e.ex, e.et, ul(e.entry));
    }
}

}  // namespace zozo::usercode
