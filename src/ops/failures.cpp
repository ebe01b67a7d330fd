#include "ops/failures.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "lh5/compress.hpp"
#include "logo/errors.hpp"
#include "ops/text.hpp"
#include "rom/errors.hpp"
#include "rom/headers.hpp"
#include "usercode/errors.hpp"

namespace zozo::ops {

namespace {

// The rows of one layer's failures: a function per kind of facts.
template <class... Rows>
struct Table : Rows... {
    using Rows::operator()...;
};
template <class... Rows>
Table(Rows...) -> Table<Rows...>;

std::string number(std::uint64_t n) { return std::to_string(n); }

std::string byte_count(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// A detail made with printf-style formatting.
template <class... Args>
std::string formatted(const char* format, Args... args) {
    char text[200];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

Report file_report(const FileError& e) {
    Report r{"File I/O error", e.reason(), e.file(), ExitCode::FileIo};
    switch (e.problem()) {
    case FileError::Problem::other: break;
    case FileError::Problem::past_end:
        r.detail = std::string(e.past_end().label) + " at " + hex_position(e.past_end().at) +
                   " runs past the end of the file";
        break;
    case FileError::Problem::changed_size: r.detail = "The file changed size while it was read"; break;
    case FileError::Problem::too_large: r.detail = "File too large: 4 GiB or more is not supported"; break;
    }
    return r;
}

std::string payload_detail(const rom::BadPayload& f) {
    using Problem = rom::BadPayload::Problem;
    const std::string where = "the module at " + hex_position(f.pos);
    switch (f.problem) {
    case Problem::unknown_method: return where + " uses compression method " + number(f.method);
    case Problem::too_large: return where + " holds " + number(f.expanded) + " bytes, more than 16 MiB";
    case Problem::too_short:
        return where + " has a payload of " + number(f.compressed) + " bytes, too short for compressed data";
    case Problem::over_footprint:
        return where + " has a payload of " + number(f.compressed) + " bytes, larger than its footprint of " +
               number(f.footprint);
    case Problem::length_differs:
        return where + " expands to " + number(f.declared) + " bytes where the header says " + number(f.expanded);
    case Problem::undecodable: return where + ": " + f.reason;
    }
    return where;
}

std::string no_room_detail(const rom::NoRoom& f) {
    if (f.problem == rom::NoRoom::Problem::over_footprint)
        return "The compressed payload needs " + number(f.payload_size) + " bytes, " + number(f.footprint) +
               " available in the module's footprint: " + number(f.payload_size - f.footprint) + " over";
    const std::uint64_t module_end = std::uint64_t{f.pos} + rom::ModuleHeader::size + f.footprint;
    return formatted(
        "The module needs %llu bytes (27 + footprint %lu) from offset 0x%lX, %llu available up to the end of the "
        "ROM: %llu over",
        static_cast<unsigned long long>(module_end - f.pos), static_cast<unsigned long>(f.footprint),
        static_cast<unsigned long>(f.pos), static_cast<unsigned long long>(f.rom_size - f.pos),
        static_cast<unsigned long long>(module_end - f.rom_size));
}

Report rom_report(const rom::Error& e) {
    return std::visit(
        Table{
            [](const rom::NoModule& f) {
                return Report{f.kind == rom::ModuleKind::Vga ? "BIOS ROM contains no VGA BIOS"
                                                              : "BIOS ROM contains no logo",
                              {}, {}, ExitCode::RomContent};
            },
            [](const rom::UnknownMethod&) { return Report{"Decompression error", {}, {}, ExitCode::Decompression}; },
            [](const rom::BadPayload& f) {
                return Report{"Decompression error", payload_detail(f), {}, ExitCode::Decompression};
            },
            [](const rom::NoRoom& f) { return Report{"Out of ROM space", no_room_detail(f), {}, ExitCode::InvalidInput}; },
            [](const rom::NotVgaBios&) {
                return Report{"Invalid VGA BIOS file", "No 55 AA signature at the start of the file", {},
                              ExitCode::InvalidInput};
            },
        },
        e.facts());
}

std::string option_rom_detail(const usercode::NotOptionRom& f) {
    using Test = usercode::NotOptionRom::Test;
    switch (f.test) {
    case Test::signature: return "No 55 AA signature at the start of the file";
    case Test::size_byte:
        return "The size byte says " + number(f.blocks) + " blocks of 512 (" + byte_count(std::int64_t{f.blocks} * 512) +
               ") but the file has " + byte_count(f.size);
    case Test::multiple: return "The size, " + byte_count(f.size) + ", is not a multiple of 2048";
    case Test::checksum: return formatted("The 8-bit sum of its bytes is 0x%02X instead of 0", unsigned{f.sum});
    }
    return {};
}

std::string no_space_detail(const usercode::NoSpace& f) {
    if (f.where == usercode::NoSpace::Where::descriptor)
        return formatted(
            "The new descriptor needs 32 bytes at offset 0x%llX, %lld available up to the end of the ROM: %lld over",
            static_cast<unsigned long long>(f.at), static_cast<long long>(f.rom_size) - static_cast<long long>(f.at),
            static_cast<long long>(f.at + 32) - static_cast<long long>(f.rom_size));
    const std::int64_t over = static_cast<std::int64_t>(f.needed) - f.available;
    return "The module needs " + byte_count(static_cast<std::int64_t>(f.needed)) + ", " + std::to_string(f.available) +
           " available in the usercode area: " + std::to_string(over) + " over";
}

// A module ID in a message: its four bytes, the blanks that fill a short ID left out.
std::string module_id(const std::array<std::uint8_t, 4>& id) {
    std::string text(id.begin(), id.end());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// "0x28010", "0x28010 and 0x28810", "0x28010, 0x28810 and 0x29010".
std::string position_list(const std::vector<std::uint32_t>& positions) {
    std::string text;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i > 0) text += i + 1 == positions.size() ? " and " : ", ";
        text += hex_position(positions[i]);
    }
    return text;
}

Report not_chosen_report(const usercode::ModuleNotChosen& f) {
    const std::size_t count = f.positions.size();
    const std::string message = "BIOS ROM holds " + number(count) + (count == 1 ? " usercode module " : " usercode modules ") +
                                module_id(f.id);
    std::string detail;
    if (f.at) {
        detail = "-at" + number(*f.at) + " is past the last of them; " + (count == 1 ? "its" : "their") +
                 " data are at " + position_list(f.positions);
    } else {
        detail = "Their data are at " + position_list(f.positions) + ", in listing order; -at1 " +
                 (count == 2 ? "or" : "to") + " -at" + number(count) + " picks one";
    }
    return Report{message, detail, {}, ExitCode::RomContent};
}

std::string cannot_remove_detail(const usercode::CannotRemove& f) {
    using Problem = usercode::CannotRemove::Problem;
    const std::string module = "The data of module " + module_id(f.id) + " at " + hex_position(f.pos) + " (" +
                               byte_count(static_cast<std::int64_t>(f.size)) + ")";
    switch (f.problem) {
    case Problem::outside_data:
        return module + " lie outside the area's module data, " + hex_position(f.from) + " to " + hex_position(f.to);
    case Problem::overlaps: return module + " overlap those of the module at " + hex_position(f.other);
    case Problem::over_descriptors:
        return "The module data reach " + hex_position(f.to) + ", past the end descriptor at " + hex_position(f.other);
    }
    return {};
}

Report usercode_report(const usercode::Error& e) {
    return std::visit(
        Table{
            [](const usercode::NoArea&) {
                return Report{"BIOS ROM contains no usercode area", {}, {}, ExitCode::RomContent};
            },
            [](const usercode::CorruptedArea&) {
                return Report{"BIOS ROM contains corrupted usercode area", {}, {}, ExitCode::RomContent};
            },
            [](const usercode::NotOptionRom& f) {
                return Report{"Invalid OPROM file", option_rom_detail(f), {}, ExitCode::InvalidInput};
            },
            [](const usercode::NoSpace& f) {
                return Report{"Out of usercode space", no_space_detail(f), {}, ExitCode::InvalidInput};
            },
            [](const usercode::UnsupportedType&) {
                return Report{"Usercode execution type not supported", {}, {}, ExitCode::Usage};
            },
            [](const usercode::BadEntryPoint&) {
                return Report{"Invalid usercode entry point", {}, {}, ExitCode::Usage};
            },
            [](const usercode::BadPostCode&) { return Report{"Invalid POST progress code", {}, {}, ExitCode::Usage}; },
            [](const usercode::NoModuleWithId& f) {
                return Report{"BIOS ROM contains no usercode module " + module_id(f.id), {}, {}, ExitCode::RomContent};
            },
            [](const usercode::ModuleNotChosen& f) { return not_chosen_report(f); },
            [](const usercode::CannotRemove& f) {
                return Report{"BIOS ROM contains corrupted usercode area", cannot_remove_detail(f), {},
                              ExitCode::RomContent};
            },
        },
        e.facts());
}

std::string bmp_reason(const logo::InvalidBmp& f) {
    using Problem = logo::InvalidBmp::Problem;
    const std::string v = std::to_string(f.value);
    switch (f.problem) {
    case Problem::no_signature: return "The file does not start with \"BM\"";
    case Problem::header_cut: return "File cut short in its header";
    case Problem::header_size: return "Information header of " + v + " bytes: only 40, 108 and 124 are supported";
    case Problem::bits_per_pixel:
        return v + " bits per pixel: only 1-, 4- and 8-bit pictures with a palette are supported";
    case Problem::compression: return "Compression method " + v + ": only uncompressed pictures are supported";
    case Problem::planes: return v + " colour planes: there must be 1";
    case Problem::width: return "Width " + v + ": it must be a multiple of 8 from 8 to 640";
    case Problem::height_top_down: return "Height " + v + ": with rows stored top-down it must be from -1 to -480";
    case Problem::height: return "Height " + v + ": it must be from 1 to 480";
    case Problem::pixel_offset: return "Pixel data offset " + v + " lies inside the headers";
    case Problem::palette_cut: return "File cut short in its palette";
    case Problem::pixels_cut: return "File cut short in its pixel data";
    case Problem::too_many_colours: return "The picture uses " + v + " palette entries: a custom palette holds at most 16";
    }
    return {};
}

// Every refusal of a BMP ends with a command that makes an accepted file.
constexpr const char* bmp_conversion_hint =
    "A BMP that works can be made with: convert in.png -colors 16 -type Palette -depth 4 BMP3:out.bmp";

std::string pgx_detail(const logo::InvalidPgx& f) {
    using Problem = logo::InvalidPgx::Problem;
    switch (f.problem) {
    case Problem::too_short: return "The data holds " + number(f.size) + " bytes, too few for a PGX picture";
    case Problem::no_signature: return "The data does not start with \"PG\"";
    case Problem::palette_cut: return "The data ends inside its palette block";
    case Problem::palette_code:
        return formatted("Palette code 0x%04X: only 0x0009 and 0x0100 are known", unsigned{f.code});
    case Problem::width: return "Width " + number(f.width) + ": it must be a multiple of 8 from 8 to 640";
    case Problem::height: return "Height " + number(f.height) + ": it must be from 1 to 480";
    case Problem::size_differs:
        return "The geometry " + number(f.width) + " x " + number(f.height) + " needs " + number(f.needed) +
               " bytes but the data holds " + number(f.size);
    }
    return {};
}

Report logo_report(const logo::Error& e) {
    return std::visit(
        Table{
            [](const logo::InvalidBmp& f) {
                return Report{"Invalid BMP file", bmp_reason(f) + "\n" + bmp_conversion_hint, {},
                              ExitCode::InvalidInput};
            },
            [](const logo::InvalidPgx& f) {
                return Report{"Invalid PGX picture", pgx_detail(f), {}, ExitCode::InvalidInput};
            },
        },
        e.facts());
}

Report ops_report(const Error& e) {
    return std::visit(
        Table{
            [](const OptionRejected& f) { return Report{"Syntax error / Use -h for info", f.detail, {}, ExitCode::Usage}; },
            [](const ZeroLengthFile&) {
                return Report{"Invalid zero length file detected", {}, {}, ExitCode::InvalidInput};
            },
            [](const NoModuleChain&) { return Report{"BIOS ROM contains no module chain", {}, {}, ExitCode::RomContent}; },
            [](const ModulesFailCheck& f) {
                std::string counted = number(f.failed) + " of " + number(f.total) + " modules";
                if (f.failed_descriptors > 0)
                    counted += " and " + number(f.failed_descriptors) + " of " + number(f.descriptors) +
                               " usercode descriptors";
                return Report{"BIOS ROM contains modules that fail their check", counted + " fail their check", {},
                              ExitCode::Verification};
            },
            [](const ModulesNotDecoded& f) {
                return Report{"BIOS ROM contains modules that could not be checked",
                              number(f.undecoded) + " of " + number(f.total) +
                                  " modules were checked without decoding their payloads",
                              {}, ExitCode::Verification};
            },
            [](const VerifyFailed& f) {
                return Report{"Verification of the new image failed", f.check, {}, ExitCode::Verification};
            },
            [](const WouldOverwrite& f) {
                return Report{"Verification of the new image failed", overwrite_text(f.change, f.other), {},
                              ExitCode::Verification};
            },
        },
        e.facts());
}

Report memory_report() { return Report{"Memory allocation error", {}, {}, ExitCode::Memory}; }

}  // namespace

Report report(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& e) {
        return file_report(e);
    } catch (const rom::Error& e) {
        return rom_report(e);
    } catch (const usercode::Error& e) {
        return usercode_report(e);
    } catch (const logo::Error& e) {
        return logo_report(e);
    } catch (const Error& e) {
        return ops_report(e);
    } catch (const Failure& e) {
        return Report{e.message(), e.detail(), {}, e.code()};
    } catch (const std::bad_alloc&) {
        return memory_report();
    } catch (const lh5::CompressorOutOfMemory&) {
        // The compressor's storage is memory like any other.
        return memory_report();
    } catch (const lh5::CompressorError& e) {
        return Report{e.message(), {}, {}, ExitCode::Usage, true};
    }
}

}  // namespace zozo::ops
