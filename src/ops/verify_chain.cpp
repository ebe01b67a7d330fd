#include "ops/verify.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "lh5/decoder.hpp"
#include "rom/control_block.hpp"

namespace zozo::ops {

using rom::ChainEnd;
using rom::ChainEntry;
using rom::ControlBlockAt;
using rom::ModuleHeader;
using rom::ModuleLookup;

namespace {

std::string chain_end_text(const rom::ChainWalker& walk) {
    switch (walk.end()) {
    case ChainEnd::no_control_block: return "no control block";
    case ChainEnd::end: return "the end of the chain";
    case ChainEnd::loop: return "a link back to " + hex_position(walk.end_pointer());
    case ChainEnd::past_end: return "a link past the end to " + hex_position(walk.end_pointer());
    case ChainEnd::walking:
    case ChainEnd::step_limit: break;  // not the end of a whole walk
    }
    return "";
}

}  // namespace

void verify_chain(const rom::Image& input, const rom::Image& output,
                  const std::optional<ControlBlockAt>& input_control, std::uint64_t changed_from,
                  std::uint64_t changed_to, const std::optional<ChainEntry>& replaced) {
    // Where no control block of either image overlaps the changed bytes, the
    // search meets the same candidates with the same pointers in both and
    // finds the same control block.
    std::optional<ControlBlockAt> output_control;
    if (!rom::control_block_overlaps(input.bytes(), changed_from, changed_to) &&
        !rom::control_block_overlaps(output.bytes(), changed_from, changed_to)) {
        output_control = input_control;
    } else {
        try {
            output_control = rom::find_control_block(output);
        } catch (const zozo::Error&) {
            throw verification_failure("module chain: the control block search fails on the new image");
        }
    }
    const auto where = [](const std::optional<ControlBlockAt>& c) {
        return c ? hex_position(c->offset) : std::string("none");
    };
    if (input_control.has_value() != output_control.has_value() ||
        (input_control && input_control->offset != output_control->offset))
        throw verification_failure("module chain: the control block is at " + where(output_control) + " instead of " +
                                   where(input_control));

    // Both chains walked side by side, nothing kept but where each has been.
    rom::ChainWalker before(input, input_control), after(output, output_control);
    std::size_t count = 0;
    bool replaced_met = false;
    for (;;) {
        const std::optional<ChainEntry> want = before.next();
        const std::optional<ChainEntry> got = after.next();
        if (!want || !got) {
            // Where one chain ends first, the other is walked on to its end
            // for the words of the failure.
            std::size_t before_count = count + (want ? 1 : 0), after_count = count + (got ? 1 : 0);
            if (want) {
                while (before.next()) ++before_count;
            }
            if (got) {
                while (after.next()) ++after_count;
            }
            if (before_count != after_count || before.end() != after.end() ||
                before.end_pointer() != after.end_pointer()) {
                const auto ends = [](std::size_t n, const rom::ChainWalker& w) {
                    return std::to_string(n) + " modules and " + chain_end_text(w);
                };
                throw verification_failure("module chain: " + ends(after_count, after) + " instead of " +
                                           ends(before_count, before));
            }
            break;
        }
        ++count;
        if (got->pos != want->pos)
            throw verification_failure("module chain: module " + std::to_string(count) + " is at " +
                                       hex_position(got->pos) + " instead of " + hex_position(want->pos));
        const bool is_replaced = replaced && replaced->pos == want->pos;
        replaced_met = replaced_met || is_replaced;
        const ModuleHeader& expected = is_replaced ? replaced->header : want->header;
        if (got->header.encode() != expected.encode())
            throw verification_failure("module chain: the header at " + hex_position(got->pos) + " differs");
    }
    if (replaced && !replaced_met)
        throw verification_failure("module chain: the new module at " + hex_position(replaced->pos) +
                                   " is not reached");
}

void verify_replacement(const rom::Image& input, const rom::Image& output, const ModuleLookup& module,
                        const ModuleHeader& header, ByteSource& data) {
    const std::uint32_t pos = module.module_pos;
    const std::uint64_t payload_start = std::uint64_t{pos} + ModuleHeader::size;
    const std::uint64_t module_end = payload_start + header.footprint;

    // Everything outside the module is the input's.
    require_same_bytes(input.bytes(), output.bytes(), 0, pos, "the image outside the module");
    require_same_bytes(input.bytes(), output.bytes(), module_end, input.size() - module_end,
                       "the image outside the module");

    verify_chain(input, output, module.control, pos, module_end, ChainEntry{pos, header});

    // The new payload decodes to exactly the data that was compressed.
    std::vector<std::uint8_t> payload(header.compressed);
    output.bytes().read_through(payload_start, payload.data(), payload.size());
    std::vector<std::uint8_t> decoded;
    try {
        decoded = lh5::decode_payload(payload, header.expanded);
    } catch (const lh5::DecodeError& e) {
        throw verification_failure("new payload at " + hex_position(payload_start) + ": " + e.what());
    }
    if (decoded.size() != header.expanded)
        throw verification_failure("new payload at " + hex_position(payload_start) + ": expands to " +
                                   std::to_string(decoded.size()) + " bytes instead of " +
                                   std::to_string(header.expanded));
    MemorySource decoded_image(decoded, "decoded payload");
    ImageReader decoded_reader(decoded_image, header.expanded);
    ImageReader data_reader(data, header.expanded);
    require_same_bytes(data_reader, decoded_reader, 0, header.expanded,
                       "new payload at " + hex_position(payload_start) + ": the decoded data");

    // 0xFF up to the footprint.
    std::vector<std::uint8_t> fill(static_cast<std::size_t>(module_end - payload_start - header.compressed));
    output.bytes().read_through(payload_start + header.compressed, fill.data(), fill.size());
    const auto not_ff = std::find_if(fill.begin(), fill.end(), [](std::uint8_t b) { return b != 0xFF; });
    if (not_ff != fill.end())
        throw verification_failure("fill behind the new payload: the byte at " +
                                   hex_position(payload_start + header.compressed +
                                                static_cast<std::uint64_t>(not_ff - fill.begin())) +
                                   " is not 0xFF");
}

}  // namespace zozo::ops
