#pragma once

// The JSON documents of the built tool: one document on standard output,
// parsed, and the check of documents against docs/zozo.schema.json.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.hpp"

namespace zozo::test {

using Json = nlohmann::ordered_json;

// The document a --json run printed: standard output must be exactly one
// line of JSON; a failed expectation and a null value otherwise.
Json json_document(const ProcessResult& run);

// The schema's complaints about `documents` (one JSON text each), "" when
// every one is valid; nullopt where the schema cannot be checked (no
// python3 with the jsonschema module, or a Windows build).
std::optional<std::string> schema_problems(const std::vector<std::string>& documents);

// A JSON string of code points U+0000 to U+00FF back to its bytes.
std::string code_point_bytes(const std::string& text);

}  // namespace zozo::test

// Expects every document of `documents` to be valid against the schema;
// says so in the test's output where the schema cannot be checked.
#define ZOZO_EXPECT_SCHEMA_VALID(documents)                                                     \
    do {                                                                                        \
        const std::optional<std::string> problems_ = ::zozo::test::schema_problems(documents);  \
        if (problems_) {                                                                        \
            EXPECT_EQ(*problems_, "");                                                          \
        } else {                                                                                \
            std::printf("[ note ] the documents were not checked against the schema\n");        \
        }                                                                                       \
    } while (false)
