#pragma once

// The texts of the results that the command line prints and the page shows
// alike: the verbose module and usercode lines, INFO's map, the USER
// listing, the warnings, GETLOGO's line and the error lines of a failure.
// Bytes taken from an image are shown as the output wants them (safely on a
// terminal, exactly as stored otherwise).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logo/pgx.hpp"
#include "ops/failures.hpp"
#include "ops/regions.hpp"
#include "ops/results.hpp"
#include "rom/headers.hpp"
#include "rom/payload.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

// Where the text goes.
class TextOut {
public:
    virtual ~TextOut() = default;
    // Text of the tool's own, as it is.
    virtual void write(std::string_view text) = 0;
    // Text that may hold a file name or a message: shown safely where the
    // output is a terminal.
    virtual void put_text(std::string_view text) = 0;
    // A byte taken from an image, for a "%c" field.
    virtual std::uint8_t image_char(std::uint8_t byte) const = 0;

    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Text kept in memory, as a file or a pipe would get it.
class StringText : public TextOut {
public:
    void write(std::string_view text) override { this->text.append(text); }
    void put_text(std::string_view text) override { this->text.append(text); }
    std::uint8_t image_char(std::uint8_t byte) const override { return byte; }
    std::string text;
};

// "\n       Link   B Ver  Id  Sz C   Dest   Expanded Compress  FootPr\n"
void print_module_heading(TextOut& out);
// One header under a label of up to four characters ("Old:", "New:").
void print_module_line(TextOut& out, const char* label, const rom::ModuleHeader& header);

// 16384 -> "16,384".
std::string grouped(std::uint64_t n);

// What a picture file was, for the verbose line: "PNG RGB", "PNG grey 16-bit
// interlaced", "BMP 8-bit RLE8", "BMP 24-bit OS/2".
std::string picture_source_text(const logo::PictureSource& source);

// The verbose lines of a converted logo: its size and place, what the file
// was, how it was scaled or padded, how its colours were reduced ("Logo 320 x
// 240 at left 160, top 120, PNG RGB, 5,341 colours reduced to the standard
// colours (dithered)"); for a picture with a palette then "Colours:" and, per
// palette entry, "<entry>-><colour value>", 16 to a line (entries without a
// colour value are left out).
void print_logo_lines(TextOut& out, const logo::PgxImage& picture, const logo::PictureFacts& facts);

// GETLOGO's line: the picture's size and place and the switches that put it
// back in the same place; after a blank line unless `silent`.
void print_logo_switches(TextOut& out, const logo::PgxImage& picture, bool silent = false);

// A warning in words.
std::string warning_text(const Warning& warning, const TextOut& out);
// "Warning: <text>" on a line of its own, after a blank line.
void print_warning(TextOut& out, const Warning& warning);

// The check of a module's payload, or how the chain ends: "ok" or why it fails.
std::string module_check_text(const rom::ModuleCheck& check);

// A region named as the messages name it: "the payload of the module at
// 0x4000", "the usercode area at 0x5000".
std::string region_name(RegionKind kind, std::uint32_t at);
// What a writing function would overwrite: "the logo module's footprint
// (0x4000 to 0xE01B) covers the usercode area at 0x5000" (covers: `other`
// lies inside the change; overlaps otherwise).
std::string overwrite_text(const Change& change, const Region& other);

// INFO's check column of module `index` of the map: the check of its
// payload, else what its footprint reaches over, else, for the last module,
// how the chain ends; "ok" when all pass.
std::string module_line_check(const ImageMap& map, std::size_t index);
// INFO's check column of usercode descriptor `index`: what the descriptor or
// its module's bytes overlap, or "ok".
std::string usercode_line_check(const ImageMap& map, std::size_t index);

// INFO's map of the module chain: the heading and one line per module with
// its offset, every header field as the verbose listing shows them, its type
// in words where known and `check`.
void print_chain_heading(TextOut& out);
void print_chain_line(TextOut& out, std::uint32_t pos, const rom::ModuleHeader& header, const std::string& type,
                      const std::string& check);

// What a usercode listing shows.
enum class UsercodeListingKind {
    dumps,            // the verbose dumps of the header and every descriptor
    lines,            // the USER listing: heading, a line per descriptor, the space left
    dumps_and_lines,  // both, interleaved as the descriptors were read
};

// The area as the scan found it; for an incomplete walk everything read
// before the failure (without the space left). With `check`, the lines get a
// column "check" of what it says of each descriptor (by its index).
void print_usercode_area(TextOut& out, const usercode::UsercodeArea& area, UsercodeListingKind what,
                         const std::function<std::string(std::size_t)>& check = {});
// Verbose dump of an area header.
void print_area_header(TextOut& out, const usercode::UsercodeAreaHeader& header);
// The verbose dump of a descriptor.
void print_usercode_dump(TextOut& out, const usercode::UsercodeEntry& entry);
// The listing line of a descriptor, with INFO's `check` behind it when given.
void print_usercode_line(TextOut& out, const usercode::UsercodeEntry& entry, const std::string& check = {});
// The verbose line of the values a new descriptor is made from.
void print_usercode_values(TextOut& out, const usercode::PreparedEntry& prepared);

// GETUSER, DELUSER: the verbose line of the module chosen, then its
// descriptor's dump.
void print_usercode_choice(TextOut& out, const usercode::UsercodeEntry& entry, std::uint32_t data_pos);
// EXTRACT: the verbose line of a file written into the folder.
void print_file_written(TextOut& out, const std::string& name, std::uint64_t size);

// INFO's map: the ROM's size; the control block and its first-module
// pointer; one line per module in chain order with its header, its type and
// its check; a line when payloads were not decoded; then the usercode area
// as USER lists it with the check of each line, or why there is none.
// A control block search that failed ends it after the size.
void print_image_map(TextOut& out, const ImageMap& map, bool verbose);

// What a dry run would have written to `output_name`: the module and its
// payload against the footprint, or the usercode module against the space
// of the area, and the bytes to spare (DELUSER: the module taken out and the
// bytes freed), on a line of its own after a blank line. Nothing for a
// result that writes no image.
void print_dry_run(TextOut& out, const Result& result, std::string_view output_name);

// The lines of a failure: the file's name for a file error, the detail line,
// "ERROR: <message>" (with the bell when `bell`); the compressor's own
// failure as "\n<message>\n".
void print_failure(TextOut& out, const Report& failure, bool bell);

}  // namespace zozo::ops
