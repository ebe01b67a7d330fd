#pragma once

// The failures of the operations themselves, the exit codes, and the failure
// a front end words itself.

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

#include "core/error.hpp"
#include "ops/regions.hpp"
#include "logo/picture.hpp"
#include "rom/headers.hpp"

namespace zozo::ops {

// Process exit status. The value 5 is never used.
enum class ExitCode : int {
    Ok = 0,
    Usage = 1,
    FileIo = 2,
    Memory = 3,
    RomContent = 4,
    InvalidInput = 6,
    Decompression = 7,
    Verification = 8,  // a run would write over another structure, a written image failed its check, or INFO found
                       // a line that fails or payloads it could not decode
};

// An option value refused; `detail` names the argument and why.
struct OptionRejected {
    std::string detail;
};

// An input or work file that should hold what goes into the image but holds
// nothing; `file` is its name.
struct ZeroLengthFile {
    std::string file;
};

// The picture LOGO was given cannot become a logo: `file` as given, what is
// wrong with it, and, for a file that is no picture at all, whether it is a
// BIOS image and whether the ROM file is none (the two swapped); `form` is
// the function's command line ("LOGO <system BIOS ROM file> <BMP file>
// <output file>").
struct PictureRefused {
    std::string file;
    logo::PictureError error;
    bool bios_image = false;
    bool swapped = false;
    std::string form;
};

// The ROM file has no system control block, so it has no module of `kind`:
// it is no BIOS image of this family, or, where its first bytes say
// `picture`, a picture given where the ROM file goes.
struct NoControlBlock {
    std::string file;
    rom::ModuleKind kind;
    logo::PictureFormat picture = logo::PictureFormat::Unknown;
    std::string form;
};

// INFO: no control block with a first module.
struct NoModuleChain {};

// INFO: `failed` of the `total` modules of the chain fail their check, and
// `failed_descriptors` of the `descriptors` lines of the usercode area.
struct ModulesFailCheck {
    std::size_t failed = 0;
    std::size_t total = 0;
    std::size_t failed_descriptors = 0;
    std::size_t descriptors = 0;
};

// INFO: every check passed, but the payloads of `undecoded` of the `total`
// modules were not decoded, the image's decoding budget being spent.
struct ModulesNotDecoded {
    std::size_t undecoded = 0;
    std::size_t total = 0;
};

// A writing function would change bytes of another structure: `change`
// overlaps `other`. Found before anything is written.
struct WouldOverwrite {
    Change change;
    Region other;
};

// A written image (or file) that is not what it should be; `check` says
// which check failed and where.
struct VerifyFailed {
    std::string check;
};

using Facts = std::variant<OptionRejected, ZeroLengthFile, PictureRefused, NoControlBlock, NoModuleChain,
                           ModulesFailCheck, ModulesNotDecoded, VerifyFailed, WouldOverwrite>;

class Error : public zozo::Error {
public:
    explicit Error(Facts facts) : facts_(std::move(facts)) {}
    const char* what() const noexcept override { return "operation error"; }
    const Facts& facts() const noexcept { return facts_; }

private:
    Facts facts_;
};

// A failure a front end words itself, for refusals that are its own (an
// output that is one of the inputs): the message of the error line, the exit
// code and an optional detail line.
class Failure : public zozo::Error {
public:
    Failure(std::string message, ExitCode code, std::string detail = {})
        : message_(std::move(message)), detail_(std::move(detail)), code_(code) {}
    // A file error of `file_name`, `detail` saying why.
    static FileError file(std::string file_name, std::string detail = {}) {
        return FileError(std::move(file_name), std::move(detail));
    }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::string& detail() const noexcept { return detail_; }
    ExitCode code() const noexcept { return code_; }

private:
    std::string message_;
    std::string detail_;
    ExitCode code_;
};

}  // namespace zozo::ops
