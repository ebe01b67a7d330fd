#pragma once

// A module's payload: where it lies behind its header, what its method makes
// of it, and its data. The lookup, the extraction of the logo and the VGA
// BIOS, and INFO's check of every module all look at payloads through
// PayloadView; each asks what it needs in its own order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rom/headers.hpp"
#include "rom/image.hpp"

namespace zozo::rom {

// The largest payload that is expanded: 16 MiB.
inline constexpr std::uint32_t max_expanded_payload = 16u * 1024 * 1024;
// Bytes of a stored payload that the lookup requires to be present at most.
inline constexpr std::uint32_t max_checked_payload = 65512;

class PayloadView {
public:
    PayloadView(const Image& rom, std::uint32_t pos, const ModuleHeader& header)
        : rom_(rom), pos_(pos), header_(header) {}

    std::uint32_t pos() const { return pos_; }
    const ModuleHeader& header() const { return header_; }
    // Method 0 (stored) or 5 (LH5).
    bool method_known() const { return header_.method == method_stored || header_.method == method_lh5; }
    // The bytes stored behind the header: Expanded for a stored payload,
    // Compress for an LH5 one.
    std::uint32_t stored_size() const;
    std::uint64_t start() const { return std::uint64_t{pos_} + ModuleHeader::size; }
    bool inside_file() const { return start() + stored_size() <= rom_.size(); }
    bool fits_footprint() const { return stored_size() <= header_.footprint; }
    bool footprint_inside_file() const { return start() + header_.footprint <= rom_.size(); }

    // The stored bytes; those past the end of the file are the ROM file's error.
    const std::vector<std::uint8_t>& stored_bytes();
    // LH5, at least 5 stored bytes: the length the payload declares.
    std::uint32_t declared_length();
    // LH5: the decoded data (at most 16 MiB), or nullopt when the stream does
    // not decode, decode_error() then saying why.
    const std::optional<std::vector<std::uint8_t>>& decoded();
    const std::string& decode_error() const { return decode_error_; }

private:
    const Image& rom_;
    std::uint32_t pos_;
    ModuleHeader header_;
    std::optional<std::vector<std::uint8_t>> stored_;
    std::optional<std::vector<std::uint8_t>> decoded_;
    bool decode_tried_ = false;
    std::string decode_error_;
};

// Whether the lookup may choose the module: a stored payload's first
// Expanded bytes (at most 65,512) must be present in the file (the ROM
// file's error otherwise); an LH5 payload is taken unread; any other method
// is UnknownMethod.
void check_payload_for_lookup(const Image& rom, std::uint32_t pos, const ModuleHeader& header);

// The data of the module whose header is at `pos`: a stored payload is its
// Expanded bytes; an LH5 payload is its Compress bytes, decoded. A payload of
// fewer than 5 bytes, one larger than its footprint, one whose declared length
// differs from Expanded, one that would expand past 16 MiB, one that does not
// decode, and an unknown method are BadPayload errors saying which. Bytes
// past the end of the file are the ROM file's error.
std::vector<std::uint8_t> expand_payload(const Image& rom, std::uint32_t pos, const ModuleHeader& header);

// What EXTRACT takes of a module's payload: its data where the payload
// gives them whole (a stored payload's Expanded bytes, an LH5 payload that
// decodes to exactly its Expanded length of at most 16 MiB); otherwise, in
// `stored`, the bytes stored behind the header as far as they lie in the
// file (Expanded of them for a stored payload, Compress for any other).
struct PayloadContent {
    std::optional<std::vector<std::uint8_t>> data;
    std::vector<std::uint8_t> stored;
};
PayloadContent payload_content(const Image& rom, std::uint32_t pos, const ModuleHeader& header);

// Why a module fails INFO's check; `ok` when it passes.
struct ModuleCheck {
    enum class Result {
        ok,
        method_unknown,        // the header's method
        cut_short,             // the payload runs past the end of the file
        lh5_invalid,           // too short for LH5 data, or the stream does not decode
        length_differs,        // it expands to `value` bytes, the header says `expected`
        over_footprint,        // the payload is larger than its footprint
        footprint_past_end,    // the footprint runs past the end of the ROM
        covers_header,         // the footprint reaches over the header at `value`
        covers_control_block,  // the footprint reaches over the control block at `value`
        link_past_end,         // the last module's link points past the end of the file
        loops_back,            // the last module's link points back to the header at `value`
    };
    Result result = Result::ok;
    std::uint32_t value = 0;
    std::uint32_t expected = 0;
    std::uint8_t method = 0;

    bool ok() const { return result == Result::ok; }
};

// The check of one module's payload, in this order: the method is known,
// the payload lies inside the file, an LH5 payload decodes, it expands to the
// Expanded length, the payload fits its footprint, the footprint lies inside
// the file.
ModuleCheck check_payload(const Image& rom, std::uint32_t pos, const ModuleHeader& header);

}  // namespace zozo::rom
