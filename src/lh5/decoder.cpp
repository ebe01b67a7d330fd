/*
 * Binds the block decoder template to a visitor that records nothing.
 */
#include "lh5/decoder.hpp"

#include "lh5/decoder_impl.hpp"

namespace zozo::lh5 {

std::vector<std::uint8_t> decode_payload(std::span<const std::uint8_t> payload, std::uint32_t max_length) {
    // declared_length must run first: it rejects payloads under 5 bytes, whose size would wrap in
    // stream_of.
    std::vector<std::uint8_t> out(detail::declared_length(payload, max_length));
    detail::decode_blocks(detail::stream_of(payload), out, detail::NoTrace{});
    return out;
}

void decode_stream(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out) {
    detail::decode_blocks(stream, out, detail::NoTrace{});
}

}  // namespace zozo::lh5
