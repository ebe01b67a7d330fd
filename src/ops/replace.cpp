// DARK, LOGO and VGA: a new payload for the logo or the VGA BIOS module.

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/image_reader.hpp"
#include "logo/blank_logo.hpp"
#include "logo/picture_convert.hpp"
#include "rom/control_block.hpp"
#include "ops/check.hpp"
#include "ops/errors.hpp"
#include "ops/operations.hpp"
#include "ops/owner_map.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/replace.hpp"

namespace zozo::ops {

namespace {

// The new payload in the payload work file, and the data it holds compressed.
struct StagedPayload {
    ByteSource* payload = nullptr;  // the work file as written
    std::uint32_t expanded_size = 0;
    ByteSource* data = nullptr;     // what it decodes to
};

// Compresses `data` into the payload work file and returns the payload as
// written. The header will say that all of `data` was compressed, so it must
// have been: a source that grew or shrank meanwhile is its file error.
ByteSource& compress_into(const Request& request, ByteSource& data) {
    WorkFile& work = request.staging->payload();
    request.compressor->compress(data, work.sink());
    data.check_size();
    ByteSource& payload = work.written();
    if (payload.size() == 0) throw Error(ZeroLengthFile{payload.name()});
    return payload;
}

// Looks up the module of `kind`, has `make_payload` stage the new payload,
// writes the output with it and checks what was written.
template <class MakePayload>
ModuleChange replace_module(const Request& request, Progress& progress, Function function, rom::ModuleKind kind,
                            MakePayload make_payload) {
    ImageReader bytes(request.rom);
    const rom::Image rom(bytes);
    ModuleChange change;
    change.rom_size = rom.size();
    change.module = find_module(rom, kind, function);
    progress.module_found(change.module);

    // Before anything is made or written: the module's 27 + FootPr bytes,
    // which the new payload and its fill take, are its own (a module that
    // reaches past the end of the ROM is refused as out of room below).
    const std::uint32_t pos = change.module.module_pos;
    const std::uint64_t module_end =
        std::uint64_t{pos} + rom::ModuleHeader::size + change.module.current_header.footprint;
    const OwnerMap owners(bytes, change.module.control);
    if (module_end <= rom.size()) owners.require_free({Change::What::module_footprint, kind, pos, pos, module_end});

    const StagedPayload staged = make_payload(change);
    const rom::NewPayload sizes{static_cast<std::uint32_t>(staged.payload->size()), staged.expanded_size};
    change.new_header = rom::replacement_header(change.module, rom.size(), sizes);
    progress.header_made(change.new_header);

    // The bytes this run changes, the module's header, payload and fill.
    // Nothing outside them changes.
    change.changed = {pos, module_end};

    rom::write_patched_rom(bytes, *staged.payload, request.output->sink(), pos, change.new_header);
    // The payload copied is the one the header describes.
    staged.payload->check_size();

    // After writing: what was written, read back, checked against what the
    // lookup read.
    ImageReader written(read_back(*request.output, rom.size()));
    verify_replacement(rom, rom::Image(written), change.module, change.new_header, *staged.data);
    verify_area_kept(owners, written, pos, module_end);
    return change;
}

logo::LogoPlacement placement(const LogoOptions& options) { return {options.x, options.y, options.custom_palette}; }

logo::PictureOptions picture_options(const LogoOptions& options) {
    logo::PictureOptions picture;
    picture.dither = options.dither;
    picture.fit = options.fit;
    return picture;
}

// Whether `file` holds a control block: a BIOS image given where the
// picture goes.
bool is_bios_image(ByteSource& file) {
    try {
        ImageReader bytes(file);
        return rom::find_control_block(rom::Image(bytes)).has_value();
    } catch (const zozo::Error&) {
        return false;
    }
}

// Runs `convert`; a picture refused is PictureRefused, naming `file`, and
// telling, for a file that is no picture, whether it is a BIOS image and the
// ROM file `rom` none.
template <class Convert>
logo::PictureConversion named_conversion(ByteSource* file, ByteSource* rom, const std::string& name, Convert convert) {
    try {
        return convert();
    } catch (const logo::PictureError& e) {
        const bool bios = file && e.kind() == logo::PictureError::Kind::UnknownFormat && is_bios_image(*file);
        const bool swapped = bios && rom && !is_bios_image(*rom);
        throw Error(PictureRefused{name, e, bios, swapped, command_form(Function::logo)});
    }
}

// The whole picture file, read once its first bytes show a picture LOGO can
// take, so that a file that is none, or one too large, is refused unread.
// It must not change while it is read.
std::vector<std::uint8_t> picture_bytes(ByteSource& file, ByteSource* rom, const LogoOptions& options) {
    require_content(file);
    constexpr std::size_t head_size = 64 * 1024;  // the largest BMP headers and palette, a PNG's IHDR
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), head_size)));
    bytes.resize(read_fully(file, 0, bytes.data(), bytes.size()));
    const bool whole = bytes.size() == file.size();
    try {
        named_conversion(&file, rom, file.name(), [&] {
            logo::check_picture_file(bytes, picture_options(options));
            return logo::PictureConversion{};
        });
    } catch (const Error& e) {
        // A header that only the head cuts short is told once the file is read.
        const auto& refused = std::get<PictureRefused>(e.facts());
        if (whole || refused.error.kind() != logo::PictureError::Kind::CutShort) throw;
    }
    const std::size_t head = bytes.size();
    bytes.resize(static_cast<std::size_t>(file.size()));
    if (read_fully(file, head, bytes.data() + head, bytes.size() - head) != bytes.size() - head)
        throw FileError::changed_size(file.name());
    file.check_size();
    return bytes;
}

}  // namespace

std::vector<Warning> logo_warnings(const logo::PgxImage& picture, const LogoOptions& options,
                                   const logo::PictureFacts& facts) {
    std::vector<Warning> warnings;
    if (options.x && *options.x >= logo::screen_width) warnings.push_back(CentredPosition{'x', *options.x});
    if (options.y && *options.y >= logo::screen_height) warnings.push_back(CentredPosition{'y', *options.y});
    if (std::uint32_t{picture.left} + picture.width > logo::screen_width ||
        std::uint32_t{picture.top} + picture.height > logo::screen_height)
        warnings.push_back(OffScreen{picture.left, picture.width, picture.top, picture.height});
    // Last: LOGO's document says so (its picture's colour_loss), and the page relies on it.
    if (facts.colour_warning) warnings.push_back(ColourLoss{facts.standard_colour_error});
    return warnings;
}

logo::PictureConversion convert_logo(ByteSource& picture, const LogoOptions& options) {
    const std::vector<std::uint8_t> bytes = picture_bytes(picture, nullptr, options);
    return named_conversion(&picture, nullptr, picture.name(), [&] {
        return logo::convert_picture_to_pgx(bytes, placement(options), picture_options(options));
    });
}

logo::PictureConversion convert_logo(const logo::Picture& picture, const std::string& name,
                                     const LogoOptions& options) {
    return named_conversion(nullptr, nullptr, name, [&] {
        return logo::convert_decoded_picture(picture, placement(options), picture_options(options));
    });
}

ModuleChange dark(const Request& request, Progress& progress) {
    const std::vector<std::uint8_t> blank = logo::blank_logo();
    MemorySource blank_data(blank, "payload data");
    return replace_module(request, progress, Function::dark, rom::ModuleKind::Logo, [&](ModuleChange&) {
        WorkFile& work = request.staging->payload();
        work.sink().write(logo::blank_logo_payload.data(), logo::blank_logo_payload.size());
        StagedPayload staged;
        staged.payload = &work.written();
        if (staged.payload->size() != logo::blank_logo_payload.size()) throw Error(ZeroLengthFile{staged.payload->name()});
        staged.expanded_size = logo::blank_logo_size;
        staged.data = &blank_data;
        return staged;
    });
}

ModuleChange logo(const Request& request, Progress& progress) {
    // The picture file is read and its header checked before the image is
    // looked at; it is converted once the module is found.
    const LogoOptions& options = request.options.logo;
    std::optional<std::vector<std::uint8_t>> file;
    if (!request.picture) file = picture_bytes(*request.second, &request.rom, options);
    std::vector<std::uint8_t> pgx;
    std::optional<MemorySource> pgx_data;
    return replace_module(request, progress, Function::logo, rom::ModuleKind::Logo, [&](ModuleChange& change) {
        logo::PictureConversion converted =
            request.picture ? convert_logo(*request.picture, request.second ? request.second->name() : "picture", options)
                            : named_conversion(request.second, &request.rom, request.second->name(), [&] {
                                  return logo::convert_picture_to_pgx(*file, placement(options), picture_options(options));
                              });
        const logo::PgxImage& picture = change.picture.emplace(std::move(converted.pgx));
        const logo::PictureFacts& facts = change.picture_facts.emplace(converted.facts);
        progress.logo_converted(picture, facts);
        change.warnings = logo_warnings(picture, options, facts);

        pgx = picture.encode();
        WorkFile& work = request.staging->picture();
        work.sink().write(pgx.data(), pgx.size());
        work.flush();
        progress.logo_staged(picture);
        ByteSource& staged_pgx = work.written();
        if (staged_pgx.size() == 0) throw Error(ZeroLengthFile{staged_pgx.name()});
        // The work file holds the converted logo and nothing else.
        if (staged_pgx.size() != pgx.size()) throw FileError::changed_size(staged_pgx.name());

        StagedPayload staged;
        staged.payload = &compress_into(request, staged_pgx);
        staged.expanded_size = static_cast<std::uint32_t>(pgx.size());
        staged.data = &pgx_data.emplace(pgx, "payload data");
        return staged;
    });
}

ModuleChange vga(const Request& request, Progress& progress) {
    ByteSource& vga_bios = *request.second;
    require_content(vga_bios);
    return replace_module(request, progress, Function::vga, rom::ModuleKind::Vga, [&](ModuleChange&) {
        rom::check_vga_bios(vga_bios);
        StagedPayload staged;
        staged.payload = &compress_into(request, vga_bios);
        staged.expanded_size = static_cast<std::uint32_t>(vga_bios.size());
        staged.data = &vga_bios;
        return staged;
    });
}

}  // namespace zozo::ops
