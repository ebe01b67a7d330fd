// DARK, LOGO and VGA: a new payload for the logo or the VGA BIOS module.

#include <memory>
#include <optional>
#include <vector>

#include "core/image_reader.hpp"
#include "logo/blank_logo.hpp"
#include "logo/convert.hpp"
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
    if (payload.size() == 0) throw Error(ZeroLengthFile{});
    return payload;
}

// Looks up the module of `kind`, has `make_payload` stage the new payload,
// writes the output with it and checks what was written.
template <class MakePayload>
ModuleChange replace_module(const Request& request, Progress& progress, rom::ModuleKind kind,
                            MakePayload make_payload) {
    ImageReader bytes(request.rom);
    const rom::Image rom(bytes);
    ModuleChange change;
    change.rom_size = rom.size();
    change.module = rom::find_module(rom, kind);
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

}  // namespace

std::vector<Warning> logo_warnings(const logo::PgxImage& picture) {
    std::vector<Warning> warnings;
    if (std::uint32_t{picture.left} + picture.width > logo::screen_width ||
        std::uint32_t{picture.top} + picture.height > logo::screen_height)
        warnings.push_back(OffScreen{picture.left, picture.width, picture.top, picture.height});
    return warnings;
}

ModuleChange dark(const Request& request, Progress& progress) {
    const std::vector<std::uint8_t> blank = logo::blank_logo();
    MemorySource blank_data(blank, "payload data");
    return replace_module(request, progress, rom::ModuleKind::Logo, [&](ModuleChange&) {
        WorkFile& work = request.staging->payload();
        work.sink().write(logo::blank_logo_payload.data(), logo::blank_logo_payload.size());
        StagedPayload staged;
        staged.payload = &work.written();
        if (staged.payload->size() != logo::blank_logo_payload.size()) throw Error(ZeroLengthFile{});
        staged.expanded_size = logo::blank_logo_size;
        staged.data = &blank_data;
        return staged;
    });
}

ModuleChange logo(const Request& request, Progress& progress) {
    ByteSource& bmp = *request.second;
    require_content(bmp);
    std::vector<std::uint8_t> pgx;
    std::optional<MemorySource> pgx_data;
    return replace_module(request, progress, rom::ModuleKind::Logo, [&](ModuleChange& change) {
        const logo::PgxImage& picture = change.picture.emplace(logo::convert_bmp_to_pgx(bmp, placement(request.options.logo)));
        bmp.check_size();
        progress.logo_converted(picture);
        change.warnings = logo_warnings(picture);

        pgx = picture.encode();
        WorkFile& work = request.staging->picture();
        work.sink().write(pgx.data(), pgx.size());
        work.flush();
        progress.logo_staged(picture);
        ByteSource& staged_pgx = work.written();
        if (staged_pgx.size() == 0) throw Error(ZeroLengthFile{});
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
    return replace_module(request, progress, rom::ModuleKind::Vga, [&](ModuleChange&) {
        rom::check_vga_bios(vga_bios);
        StagedPayload staged;
        staged.payload = &compress_into(request, vga_bios);
        staged.expanded_size = static_cast<std::uint32_t>(vga_bios.size());
        staged.data = &vga_bios;
        return staged;
    });
}

logo::PgxImage convert_logo(ByteSource& bmp, const LogoOptions& options) {
    require_content(bmp);
    return logo::convert_bmp_to_pgx(bmp, placement(options));
}

}  // namespace zozo::ops
