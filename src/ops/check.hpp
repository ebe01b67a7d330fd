#pragma once

// The steps every writing operation shares around its write.

#include <cstdint>
#include <vector>

#include "core/byte_io.hpp"
#include "logo/picture.hpp"
#include "ops/functions.hpp"
#include "ops/staging.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"

namespace zozo::ops {

// An input that should hold what goes into the image but holds nothing is
// ZeroLengthFile.
void require_content(const ByteSource& input);

// The function's command line as the help shows it: "LOGO <system BIOS ROM
// file> <BMP file> <output file>".
std::string command_form(Function function);

// What the first bytes of `file` say it is, as far as a picture goes.
logo::PictureFormat picture_format(ByteSource& file);

// rom::find_module for `function`; an image without a control block is
// NoControlBlock, naming the ROM file and what it is when it is a picture.
rom::ModuleLookup find_module(const rom::Image& rom, rom::ModuleKind kind, Function function);

// The output as written, read back before anything is checked: it must have
// `expected_size` bytes. Starts its way to disk, which goes on while the
// caller checks it.
ByteSource& read_back(Output& output, std::uint64_t expected_size);

// Writes `bytes` as the whole output and checks what was written.
void write_checked(Output& output, const std::vector<std::uint8_t>& bytes);

}  // namespace zozo::ops
