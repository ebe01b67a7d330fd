#include "support/json_check.hpp"

#include <cstdio>
#include <filesystem>

#include "support/tools.hpp"

namespace zozo::test {

Json json_document(const ProcessResult& run) {
    const std::string& out = run.out;
    const bool one_line = !out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1;
    EXPECT_TRUE(one_line) << "standard output is not one line: " << out;
    if (!one_line) return nullptr;
    try {
        return Json::parse(out);
    } catch (const nlohmann::json::exception& e) {
        ADD_FAILURE() << "not JSON (" << e.what() << "): " << out;
        return nullptr;
    }
}

std::optional<std::string> schema_problems(const std::vector<std::string>& documents) {
#ifdef _WIN32
    (void)documents;
    return std::nullopt;
#else
    // Debian's interpreter, which has Debian's python3-jsonschema, before any other.
    std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : find_tool("python3");
    if (python.empty()) return std::nullopt;
    const std::filesystem::path source(ZOZO_SOURCE_DIR);
    std::string input;
    for (const std::string& document : documents) {
        input += document;
        if (input.empty() || input.back() != '\n') input += '\n';
    }
    const ProcessResult r = run_process(python,
                                        {(source / "tests/json/validate_json.py").string(),
                                         (source / "docs/zozo.schema.json").string()},
                                        std::filesystem::current_path(), input);
    if (r.exit_code == 77) return std::nullopt;
    if (r.exit_code == 0) return std::string();
    return r.out + r.err + (r.out.empty() && r.err.empty() ? "the validator failed" : "");
#endif
}

std::string code_point_bytes(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            bytes.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
        } else {
            ADD_FAILURE() << "not a code point up to U+00FF in " << text;
            return bytes;
        }
    }
    return bytes;
}

}  // namespace zozo::test
