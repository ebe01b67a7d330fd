#include "ops/check.hpp"

#include "core/image_reader.hpp"
#include "ops/errors.hpp"
#include "ops/verify.hpp"
#include "rom/errors.hpp"

namespace zozo::ops {

void require_content(const ByteSource& input) {
    if (input.size() == 0) throw Error(ZeroLengthFile{input.name()});
}

std::string command_form(Function function) {
    const FunctionRow& entry = row(function);
    return std::string(entry.keyword) + " " + std::string(entry.help_form);
}

logo::PictureFormat picture_format(ByteSource& file) {
    std::uint8_t head[16] = {};
    const std::size_t got = read_fully(file, 0, head, sizeof head);
    return logo::sniff_picture(head, got);
}

rom::ModuleLookup find_module(const rom::Image& rom, rom::ModuleKind kind, Function function) {
    try {
        return rom::find_module(rom, kind);
    } catch (const rom::Error& e) {
        const auto* none = std::get_if<rom::NoModule>(&e.facts());
        if (!none || none->control_block) throw;
        ByteSource& file = rom.bytes().source();
        throw Error(NoControlBlock{file.name(), kind, picture_format(file), command_form(function)});
    }
}

ByteSource& read_back(Output& output, std::uint64_t expected_size) {
    ByteSource& written = output.written();
    require_image_size(written.size(), expected_size);
    output.start_sync();
    return written;
}

void write_checked(Output& output, const std::vector<std::uint8_t>& bytes) {
    output.sink().write(bytes.data(), bytes.size());
    ImageReader written(read_back(output, bytes.size()));
    MemorySource expected_file(bytes, "expected output");
    ImageReader expected(expected_file);
    require_same_bytes(expected, written, 0, bytes.size(), "the written file");
}

}  // namespace zozo::ops
