#include <algorithm>
#include <memory>
#include <string>

#include "core/bytes.hpp"
#include "ops/failures.hpp"
#include "ops/verify.hpp"
#include "rom/control_block.hpp"

namespace zozo::ops {

using usercode::UsercodeArea;
using usercode::UsercodeEntry;

namespace {

// The descriptor's fields but Offset and Chk.
bool same_but_offset(UsercodeEntry a, UsercodeEntry b) {
    a.offset = b.offset = 0;
    a.chk = b.chk = 0;
    std::uint8_t x[UsercodeEntry::encoded_size], y[UsercodeEntry::encoded_size];
    a.encode(x);
    b.encode(y);
    return std::equal(std::begin(x), std::end(x), std::begin(y));
}

// The `count` bytes of `output` at `out_pos` equal those of `input` at
// `in_pos`; else "<what>: the byte at 0x... differs".
void require_moved_bytes(ImageReader& input, std::uint64_t in_pos, ImageReader& output, std::uint64_t out_pos,
                         std::uint64_t count, const std::string& what) {
    constexpr std::size_t chunk = ImageReader::block_size;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[chunk]);
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, chunk));
        output.read_through(out_pos + done, piece.get(), n);
        if (const auto at = input.first_difference(in_pos + done, piece.get(), n))
            throw verification_failure(what + ": the byte at " + hex_position(out_pos + (*at - in_pos)) + " differs");
        done += n;
    }
}

// The `count` bytes at `pos` are 0xFF.
void require_erased(ImageReader& output, std::uint64_t pos, std::uint64_t count, const std::string& what) {
    std::uint8_t piece[256];
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, sizeof piece));
        output.read_through(pos + done, piece, n);
        const auto* not_ff = std::find_if(piece, piece + n, [](std::uint8_t b) { return b != 0xFF; });
        if (not_ff != piece + n)
            throw verification_failure(what + ": the byte at " +
                                       hex_position(pos + done + static_cast<std::uint64_t>(not_ff - piece)) +
                                       " is not 0xFF");
        done += n;
    }
}

}  // namespace

void verify_usercode_removed(ImageReader& input, ImageReader& output, const UsercodeArea& before,
                             const usercode::Removal& removal) {
    const UsercodeArea after = area_found_again(output, before, false);
    if (after.count + 1 != before.count)
        throw verification_failure("usercode area: " + std::to_string(after.count) + " descriptors instead of " +
                                   std::to_string(before.count - 1));

    // Every other descriptor in its order, its fields but Offset as they
    // were, and its module's bytes where the new Offset says.
    const std::uint64_t size = removal.size();
    for (std::size_t j = 0; j < after.count; ++j) {
        const UsercodeEntry was = before.entry(removal.from_index(j));
        const UsercodeEntry now = after.entry(j);
        const std::uint32_t top = before.area_start + before.header.space - UsercodeEntry::encoded_size;
        if (!same_but_offset(was, now))
            throw verification_failure("usercode area: the descriptor at " +
                                       hex_position(top - UsercodeEntry::encoded_size * j) + " differs");
        if (was.is_end()) continue;
        const std::uint64_t from = usercode::data_position(before, was);
        const std::uint64_t to = usercode::data_position(after, now);
        const std::uint64_t expected = from >= removal.data_to ? from - size : from;
        if (to != expected)
            throw verification_failure("usercode module: the data of the descriptor at " +
                                       hex_position(top - UsercodeEntry::encoded_size * j) + " are at " +
                                       hex_position(to) + " instead of " + hex_position(expected));
        // Data that do not lie in the image are not there to compare.
        if (from + was.size <= input.size())
            require_moved_bytes(input, from, output, to, was.size, "usercode module at " + hex_position(to));
    }

    // The module data above the gap, moved down whole with the bytes between
    // the modules; the freed bytes; the free bytes left where they were.
    const std::uint64_t data_end = removal.data_end, end_entry = removal.end_entry_pos;
    require_moved_bytes(input, removal.data_to, output, removal.data_from, data_end - removal.data_to,
                        "the module data above the removed module");
    require_erased(output, data_end - size, size, "the bytes freed at the top of the module data");
    require_same_bytes(input, output, data_end, end_entry - data_end, "the free usercode space");
    require_erased(output, end_entry, UsercodeEntry::encoded_size, "the end descriptor's old place");

    // Everything else is the input's: below the removed module, and above
    // the top descriptor.
    require_same_bytes(input, output, 0, removal.data_from, "the image outside the usercode change");
    const std::uint64_t above = std::uint64_t{removal.top} + UsercodeEntry::encoded_size;
    require_same_bytes(input, output, above, input.size() - above, "the image outside the usercode change");
}

void verify_chain_outside(const rom::Image& rom, const rom::Image& written, std::uint64_t from, std::uint64_t to) {
    std::optional<rom::ControlBlockAt> control;
    try {
        control = rom::find_control_block(rom);
    } catch (const zozo::Error&) {
        return;
    }
    verify_chain(rom, written, control, from, to, std::nullopt);
}

}  // namespace zozo::ops
