#pragma once

// One-member LZH archives around our LH5 streams, and lhasa's check of a
// payload through one.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "lh5/decoder.hpp"
#include "support/process.hpp"
#include "support/tools.hpp"

namespace zozo::test {

// CRC-16 of LZH archives (reflected polynomial 0xA001, initial value 0).
std::uint16_t lzh_crc16(const std::uint8_t* data, std::size_t size);

// A one-member LZH archive with a level-0 header: method "-lh5-", the given
// -lh5- stream as the member's data and the CRC-16 of the original bytes,
// followed by the archive's end byte.
std::vector<std::uint8_t> make_lzh_archive(const std::string& member_name, const std::vector<std::uint8_t>& original,
                                           const std::uint8_t* stream, std::size_t stream_size);

// The same, from a compressed payload (4-byte length, stream, 0x00).
std::vector<std::uint8_t> make_lzh_archive_from_payload(const std::string& member_name,
                                                        const std::vector<std::uint8_t>& original,
                                                        const std::vector<std::uint8_t>& payload);

// Has lhasa test and expand the payload as an archive member; "" when it
// expands to `original` with the right CRC, else what went wrong.
inline std::string lhasa_check(const TempDir& dir, const std::vector<std::uint8_t>& payload,
                               const std::vector<std::uint8_t>& original) {
    const std::string lhasa = find_tool("lhasa");
#ifdef _WIN32
    // No lhasa runs beside a Windows build: the payload is expanded by our
    // own decoder, which the Linux suite checks against lhasa and jlha.
    if (lhasa.empty()) {
        try {
            if (lh5::decode_payload(payload) != original) return "the payload expands to other bytes";
        } catch (const std::exception& e) {
            return std::string("the payload does not decode: ") + e.what();
        }
        return {};
    }
#endif
    if (lhasa.empty()) return "lhasa is not installed";
    write_file(dir / "check.lzh", make_lzh_archive_from_payload("DATA.BIN", original, payload));
    const ProcessResult tested = run_process(lhasa, {"t", "check.lzh"}, dir.path());
    if (tested.exit_code != 0 || tested.out.find("- Tested") == std::string::npos)
        return "lhasa t failed: " + tested.out + tested.err;
    const ProcessResult printed = run_process(lhasa, {"pq", "check.lzh"}, dir.path());
    std::filesystem::remove(dir / "check.lzh");
    if (printed.exit_code != 0) return "lhasa pq failed: " + printed.err;
    if (printed.out != std::string(original.begin(), original.end())) return "lhasa expands to other bytes";
    return {};
}

}  // namespace zozo::test
