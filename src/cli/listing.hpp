#pragma once

// The listings of the tool, built from the records the format code returns:
// the verbose module header lines, the usercode area dumps and the USER
// listing. Bytes taken from an image are shown safely on a terminal and
// exactly as stored otherwise.

#include <string>

#include "logo/pgx.hpp"
#include "platform/console.hpp"
#include "rom/headers.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::cli {

// "\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n"
void print_module_heading(const platform::Console& console);
// One header under a label of up to four characters ("Old:", "New:").
void print_module_line(const platform::Console& console, const char* label, const rom::ModuleHeader& header);

// The verbose lines of a converted logo: its size, place and palette choice,
// then "Colours:" and, per BMP palette entry, "<entry>-><colour value>",
// 16 to a line; entries without a colour value are left out.
void print_logo_lines(const platform::Console& console, const logo::PgxImage& picture);

// "Warning: <text>" on a line of its own, after a blank line.
void print_warning(const platform::Console& console, const std::string& text);

// What a usercode listing shows.
enum class UsercodeListing {
    dumps,            // the verbose dumps of the header and every descriptor
    lines,            // the USER listing: heading, a line per descriptor, the space left
    dumps_and_lines,  // both, interleaved as the descriptors were read
};

// INFO's map of the module chain: the heading and one line per module with
// its offset, every header field as the verbose listing shows them, its type
// in words where known and `check` ("ok" or the reason it fails).
void print_chain_heading(const platform::Console& console);
void print_chain_line(const platform::Console& console, std::uint32_t pos, const rom::ModuleHeader& header,
                      const std::string& type, const std::string& check);

// The area as the scan found it; for an incomplete walk everything read
// before the failure, which is then thrown.
void print_usercode_area(const platform::Console& console, const usercode::UsercodeArea& area,
                         UsercodeListing what);

// Verbose dump of an area header.
void print_area_header(const platform::Console& console, const usercode::UsercodeAreaHeader& header);
// The verbose dump of a descriptor.
void print_usercode_dump(const platform::Console& console, const usercode::UsercodeEntry& entry);
// The listing line of a descriptor.
void print_usercode_line(const platform::Console& console, const usercode::UsercodeEntry& entry);
// The verbose line of the values a new descriptor is made from.
void print_usercode_values(const platform::Console& console, const usercode::PreparedEntry& prepared);

}  // namespace zozo::cli
