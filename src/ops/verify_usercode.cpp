#include "ops/verify.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "ops/failures.hpp"
#include "rom/control_block.hpp"

namespace zozo::ops {

using usercode::UsercodeArea;
using usercode::UsercodeEntry;

namespace {

std::array<std::uint8_t, UsercodeEntry::encoded_size> bytes_of(const UsercodeEntry& entry) {
    std::array<std::uint8_t, UsercodeEntry::encoded_size> bytes{};
    entry.encode(bytes.data());
    return bytes;
}

}  // namespace

UsercodeArea area_found_again(ImageReader& output, const UsercodeArea& before, bool at_its_place) {
    UsercodeArea after;
    try {
        after = at_its_place ? usercode::read_usercode_area(output, before.area_start)
                             : usercode::scan_usercode_area(output);
    } catch (const zozo::Error&) {
        throw verification_failure("usercode area: not found again (" + report(std::current_exception()).message +
                                   ")");
    }
    if (after.area_start != before.area_start)
        throw verification_failure("usercode area: found at " + hex_position(after.area_start) + " instead of " +
                                   hex_position(before.area_start));
    if (!after.complete())
        throw verification_failure("usercode area: " + report(after.failure).message + " after " +
                                   std::to_string(after.count) + " descriptors");
    return after;
}

void verify_usercode_added(ImageReader& input, ImageReader& output, const UsercodeArea& before,
                           const UsercodeEntry& entry, ImageReader& module) {
    // Where every change lies above the area's header, the search of the new
    // image meets the bytes of the ROM up to that header (compared below) and
    // stops there: the area is read at its place. Else it is searched anew.
    const std::uint64_t changed_from =
        std::min<std::uint64_t>(before.layout.data_end, before.layout.end_entry_pos - UsercodeEntry::encoded_size);
    const UsercodeArea after = area_found_again(
        output, before, changed_from >= std::uint64_t{before.area_start} + usercode::UsercodeAreaHeader::encoded_size);

    // The old entries, the new one, then the end descriptor, read one by one.
    if (after.count != before.count + 1)
        throw verification_failure("usercode area: " + std::to_string(after.count) + " descriptors instead of " +
                                   std::to_string(before.count + 1));
    const std::size_t end = before.count - 1;
    for (std::size_t i = 0; i < after.count; ++i) {
        const UsercodeEntry expected = i < end ? before.entry(i) : i == end ? entry : before.entry(end);
        if (bytes_of(after.entry(i)) != bytes_of(expected))
            throw verification_failure("usercode area: the descriptor at " + hex_position(after.descriptor_pos(i)) +
                                       " differs");
    }

    // The module's bytes where its descriptor says they are.
    const std::uint32_t data_pos = before.area_start + entry.offset;
    std::vector<std::uint8_t> a(ImageReader::block_size), b(ImageReader::block_size);
    for (std::uint64_t done = 0; done < entry.size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size - done, a.size()));
        module.read_through(done, a.data(), n);
        output.read_through(data_pos + done, b.data(), n);
        const auto at = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin()).first;
        if (at != a.begin() + static_cast<std::ptrdiff_t>(n))
            throw verification_failure("usercode module: the byte at " +
                                       hex_position(data_pos + done + static_cast<std::uint64_t>(at - a.begin())) +
                                       " differs from the usercode file");
        done += n;
    }

    // Everything else is the input's: below the module data, and from above
    // the new descriptor to the end.
    const std::uint64_t end_entry = before.layout.end_entry_pos;
    require_same_bytes(input, output, 0, before.layout.data_end, "the image outside the usercode change");
    const std::uint64_t above = end_entry + UsercodeEntry::encoded_size;
    require_same_bytes(input, output, above, input.size() - above, "the image outside the usercode change");
    // The free bytes left between the module and the moved end descriptor.
    const std::uint64_t free_start = std::uint64_t{before.layout.data_end} + entry.size;
    const std::uint64_t free_end = end_entry - UsercodeEntry::encoded_size;
    require_same_bytes(input, output, free_start, free_end - free_start, "the free usercode space");
}

void verify_area_kept(const OwnerMap& input, ImageReader& output, std::uint64_t changed_from,
                      std::uint64_t changed_to) {
    const std::optional<UsercodeArea>& area = input.area();
    const std::uint64_t limit = area ? area->area_start : output.size();
    const auto found = usercode::find_area_header_in(output, changed_from, changed_to, limit);
    if (!found) return;
    throw verification_failure("usercode area: the new image has one at " + hex_position(*found) +
                               (area ? " before the ROM's at " + hex_position(area->area_start)
                                     : std::string(" where the ROM has none")));
}

void verify_chain_after_usercode(const rom::Image& rom, const rom::Image& written,
                                 const usercode::UsercodeLayout& layout) {
    std::optional<rom::ControlBlockAt> control;
    try {
        control = rom::find_control_block(rom);
    } catch (const zozo::Error&) {
        return;
    }
    verify_chain(rom, written, control, layout.data_end,
                 std::uint64_t{layout.end_entry_pos} + UsercodeEntry::encoded_size, std::nullopt);
}

}  // namespace zozo::ops
