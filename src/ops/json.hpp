#pragma once

// The machine-readable report of a run: one JSON document, made from the
// result record an operation returned or from the failure it ended with.
// The command line prints it under --json; the page's core hands it to the
// page. docs/json.md describes every field, docs/zozo.schema.json is its
// schema.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "logo/pgx.hpp"
#include "logo/picture_convert.hpp"
#include "ops/failures.hpp"
#include "ops/functions.hpp"
#include "ops/results.hpp"

namespace zozo::ops {

// Members in the order they are set: "zozo", "format" and "function" first.
using Json = nlohmann::ordered_json;

// The version of the document's layout; a change that could break a reader
// raises it.
inline constexpr int json_format = 1;

// What a document tells of the run besides its result.
struct JsonRun {
    const FunctionRow* function = nullptr;  // none when no keyword was given
    std::string rom_name;                   // the names as given, bytes as they are
    std::uint64_t rom_size = 0;
    std::string output_name;
    bool dry_run = false;
};

// "zozo", "format", "function": what every document starts with.
Json base_document(const FunctionRow* function);
// The document of a run that returned `result`. A failure the result holds
// (INFO's outcome, a usercode walk that failed) is its "error".
Json result_document(const JsonRun& run, const Result& result);
// The same document written as json_line writes it, in pieces: INFO's
// modules and a usercode area's descriptors are made one at a time as they
// are written, so that a map of millions of lines is never held whole.
void write_result_line(const JsonRun& run, const Result& result, const std::function<void(std::string_view)>& write);
// The document of a run that ended with `failure` (anything ops::report
// words): its "error", and for a payload or module that does not fit, the
// "fit" that says by how much.
Json failure_document(const JsonRun& run, const std::exception_ptr& failure);

// The failure a result holds, if any: INFO's outcome, the failed walk of a
// USER listing.
std::exception_ptr result_failure(const Result& result);

// The document as one line of UTF-8 ending in a newline.
std::string json_line(const Json& document);

// The parts of the documents, for the page's own calls.
Json error_json(const Report& failure);
Json picture_json(const logo::PgxImage& picture);
// LOGO's picture: the logo as picture_json gives it, with what the file was
// and how it was made a logo.
Json picture_json(const logo::PgxImage& picture, const logo::PictureFacts& facts);
Json warnings_json(const std::vector<Warning>& warnings);

// Text for a JSON string: valid UTF-8 kept, every byte that is not part of
// a valid UTF-8 sequence replaced by U+FFFD. `valid` tells whether it was
// valid as it stood.
std::string utf8_text(std::string_view bytes, bool* valid = nullptr);
// Bytes as the code points U+0000 to U+00FF, in UTF-8: "EOF\0" exactly.
std::string code_point_text(std::string_view bytes);
// "454F4600": bytes as upper-case hex digits.
std::string hex_text(std::string_view bytes);

}  // namespace zozo::ops
