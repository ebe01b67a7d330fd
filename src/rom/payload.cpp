#include "rom/payload.hpp"

#include <algorithm>

#include "core/bytes.hpp"
#include "lh5/decoder.hpp"
#include "rom/errors.hpp"

namespace zozo::rom {

std::uint32_t PayloadView::stored_size() const {
    return header_.method == method_stored ? header_.expanded : header_.compressed;
}

const std::vector<std::uint8_t>& PayloadView::stored_bytes() {
    if (!stored_) {
        std::vector<std::uint8_t> bytes(stored_size());
        rom_.bytes().read(start(), bytes.data(), bytes.size());
        stored_ = std::move(bytes);
    }
    return *stored_;
}

std::uint32_t PayloadView::declared_length() { return get_u32le(stored_bytes().data()); }

const std::optional<std::vector<std::uint8_t>>& PayloadView::decoded() {
    if (!decode_tried_) {
        decode_tried_ = true;
        try {
            decoded_ = lh5::decode_payload(stored_bytes(), max_expanded_payload);
        } catch (const lh5::DecodeError& e) {
            decode_error_ = e.what();
        }
    }
    return decoded_;
}

void check_payload_for_lookup(const Image& rom, std::uint32_t pos, const ModuleHeader& header) {
    const PayloadView payload(rom, pos, header);
    if (!payload.method_known()) throw Error(UnknownMethod{pos, header.method});
    if (header.method == method_stored)
        rom.bytes().require(payload.start(), std::min(header.expanded, max_checked_payload),
                            {"the stored payload of the module", pos});
}

std::vector<std::uint8_t> expand_payload(const Image& rom, std::uint32_t pos, const ModuleHeader& header) {
    using Problem = BadPayload::Problem;
    const auto fail = [&](Problem problem, std::uint32_t declared = 0, std::string reason = {}) {
        return Error(BadPayload{problem, pos, header.method, header.expanded, header.compressed, header.footprint,
                                declared, std::move(reason)});
    };
    PayloadView payload(rom, pos, header);
    if (!payload.method_known()) throw fail(Problem::unknown_method);
    if (header.method == method_stored) {
        if (header.expanded > max_expanded_payload) throw fail(Problem::too_large);
        return payload.stored_bytes();
    }
    if (header.compressed < 5) throw fail(Problem::too_short);
    if (!payload.fits_footprint()) throw fail(Problem::over_footprint);
    const std::uint32_t declared = payload.declared_length();
    if (declared != header.expanded) throw fail(Problem::length_differs, declared);
    if (!payload.decoded()) throw fail(Problem::undecodable, 0, payload.decode_error());
    return *payload.decoded();
}

PayloadContent payload_content(const Image& rom, std::uint32_t pos, const ModuleHeader& header) {
    PayloadView payload(rom, pos, header);
    PayloadContent content;
    if (payload.inside_file()) {
        if (header.method == method_stored) {
            content.data = payload.stored_bytes();
            return content;
        }
        if (header.method == method_lh5 && header.compressed >= 5 && payload.declared_length() == header.expanded &&
            payload.decoded()) {
            content.data = *payload.decoded();
            return content;
        }
        content.stored = payload.stored_bytes();
        return content;
    }
    // Cut at the end of the file.
    if (payload.start() < rom.size()) {
        content.stored.resize(static_cast<std::size_t>(rom.size() - payload.start()));
        rom.bytes().read(payload.start(), content.stored.data(), content.stored.size());
    }
    return content;
}

ModuleCheck check_payload(const Image& rom, std::uint32_t pos, const ModuleHeader& header) {
    using Result = ModuleCheck::Result;
    PayloadView payload(rom, pos, header);
    ModuleCheck check;
    check.method = header.method;
    if (!payload.method_known()) {
        check.result = Result::method_unknown;
        return check;
    }
    if (!payload.inside_file()) {
        check.result = Result::cut_short;
        return check;
    }
    if (header.method == method_lh5) {
        if (header.compressed < 5 || !payload.decoded()) {
            check.result = Result::lh5_invalid;
            return check;
        }
        const std::uint32_t declared = payload.declared_length();
        if (declared != header.expanded) {
            check.result = Result::length_differs;
            check.value = declared;
            check.expected = header.expanded;
            return check;
        }
    }
    if (!payload.fits_footprint()) check.result = Result::over_footprint;
    else if (!payload.footprint_inside_file()) check.result = Result::footprint_past_end;
    return check;
}

}  // namespace zozo::rom
