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
#include "ops/text.hpp"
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
            [](const usercode::UnsupportedType& f) {
                return Report{"Usercode execution type not supported",
                              formatted("-etyp%X: execution types are 0 (OPROM), 1 (free binary) and 4 (boot loader)",
                                        unsigned{f.type}),
                              {}, ExitCode::Usage};
            },
            [](const usercode::BadEntryPoint& f) {
                return Report{"Invalid usercode entry point",
                              formatted("-ent%lX: the entry point must lie inside the module of %lu bytes (0 to %lX)",
                                        static_cast<unsigned long>(f.entry), static_cast<unsigned long>(f.size),
                                        static_cast<unsigned long>(f.size - 1)),
                              {}, ExitCode::Usage};
            },
            [](const usercode::BadPostCode& f) {
                std::string detail;
                const auto code = [&](const char* sw, std::uint8_t value) {
                    if (value <= 9) return;
                    if (!detail.empty()) detail += "\n";
                    detail += formatted("%s%X: POST progress codes are 0 to 9", sw, unsigned{value});
                };
                code("-ltim", f.load_time);
                code("-etim", f.exec_time);
                return Report{"Invalid POST progress code", detail, {}, ExitCode::Usage};
            },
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

// `name` with its extension replaced by ".png" (or ".png" added): the file a
// conversion would make.
std::string png_beside(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::size_t dot = name.rfind('.');
    const bool extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    return (extension ? name.substr(0, dot) : name) + ".png";
}

std::string damage_text(const logo::PictureError& e) {
    using Damage = logo::PictureError::Damage;
    switch (e.damage()) {
    case Damage::Checksum: return "a chunk's checksum or that of its compressed data is wrong";
    case Damage::PixelData: return "its compressed pixel data does not give the rows its header says";
    case Damage::Header: return "its header names a colour type, bit depth or method that does not exist";
    case Damage::Chunks: return "a chunk has the wrong size, stands in the wrong place, or is critical and unknown";
    case Damage::None:
    case Damage::Other: break;
    }
    return "the decoder finds an error in it (number " + std::to_string(e.value()) + ")";
}

const char* part_name(logo::PictureError::Part part) {
    using Part = logo::PictureError::Part;
    switch (part) {
    case Part::Palette: return "palette";
    case Part::BitMasks: return "bit masks";
    case Part::PixelData: return "pixel data";
    case Part::Header:
    case Part::None: break;
    }
    return "header";
}

// What is wrong with a picture LOGO cannot use, naming the file as given.
std::string picture_detail(const PictureRefused& f) {
    using Kind = logo::PictureError::Kind;
    const logo::PictureError& e = f.error;
    const std::string& file = f.file;
    const std::string size = number(e.width()) + " x " + number(e.height());
    const std::string v = std::to_string(e.value());
    const bool png = e.format() == logo::PictureFormat::Png;
    switch (e.kind()) {
    case Kind::OtherFormat:
        return file + " is a " + picture_format_name(e.format()) + " picture: LOGO reads PNG and BMP files (convert " + file +
               " " + png_beside(file) + ")";
    case Kind::UnknownFormat:
        if (f.bios_image)
            return file + " is a BIOS image, not a picture" +
                   (f.swapped ? ": the ROM file comes first (" + f.form + ")" : std::string());
        return file + " is not a PNG or BMP picture";
    case Kind::CutShort:
        return (png ? "The PNG " : "") + file + " is cut short in its " + part_name(e.part());
    case Kind::HeaderSize:
        return "Information header of " + v + " bytes: BMP headers of 12, 40, 52, 56, 108 and 124 bytes are read";
    case Kind::Planes: return v + " colour planes: there must be 1";
    case Kind::BitsPerPixel: return v + " bits per pixel: BMP pictures of 1, 2, 4, 8, 16, 24 and 32 bits are read";
    case Kind::Compression:
        return "Compression method " + v + " at " + number(e.bits()) +
               " bits per pixel: BMPs are read uncompressed, RLE8 at 8 bits, RLE4 at 4 bits, bit fields at 16 and 32 "
               "bits";
    case Kind::BitMasks: return "The bit masks overlap, have gaps or reach past the pixel";
    case Kind::PixelOffset: return "Pixel data offset " + v + " lies inside the headers";
    case Kind::BadSize: return "The picture is " + size + ": it has no pixels";
    case Kind::TooLarge: {
        const logo::PictureLimits limits;
        return "The picture is " + size + ": LOGO reads at most " + grouped(limits.max_side) +
               " pixels either way and " + grouped(limits.max_pixels) + " in all";
    }
    case Kind::PngDamaged: return "The PNG " + file + " is damaged: " + damage_text(e);
    case Kind::TooManyEntries:
        return "The picture uses " + v + " palette entries: a custom palette holds at most 16";
    case Kind::DoesNotFit:
        return "The picture is " + size + ": at most 640 x 480 fits the screen (-fit scales it down)";
    case Kind::WidthNotMultipleOf8:
        return "The width, " + number(e.width()) + ", is not a multiple of 8 (-fit pads it to " + v + ")";
    }
    return {};
}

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
            [](const ZeroLengthFile& f) {
                return Report{"Invalid zero length file detected", f.file + " is empty", {}, ExitCode::InvalidInput};
            },
            [](const PictureRefused& f) {
                return Report{"Invalid BMP file", picture_detail(f), {}, ExitCode::InvalidInput};
            },
            [](const NoControlBlock& f) {
                const std::string detail =
                    f.picture != logo::PictureFormat::Unknown
                        ? f.file + " is a " + picture_format_name(f.picture) + " picture: the ROM file comes first (" + f.form + ")"
                        : "No system control block: " + f.file + " is not a BIOS image this tool can change";
                return Report{f.kind == rom::ModuleKind::Vga ? "BIOS ROM contains no VGA BIOS" : "BIOS ROM contains no logo",
                              detail, {}, ExitCode::RomContent};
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

const char* picture_format_name(logo::PictureFormat format) {
    switch (format) {
    case logo::PictureFormat::Bmp: return "BMP";
    case logo::PictureFormat::Png: return "PNG";
    case logo::PictureFormat::Jpeg: return "JPEG";
    case logo::PictureFormat::Gif: return "GIF";
    case logo::PictureFormat::Tiff: return "TIFF";
    case logo::PictureFormat::Webp: return "WebP";
    case logo::PictureFormat::Unknown: break;
    }
    return "unknown";
}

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
    } catch (const logo::PictureError& e) {
        // Not named by an operation: the file is "the picture".
        return ops_report(Error(PictureRefused{"the picture", e, false, false, {}}));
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
