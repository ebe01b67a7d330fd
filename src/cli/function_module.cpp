#include <string>

#include "cli/checks.hpp"
#include "cli/file_io.hpp"
#include "cli/functions.hpp"
#include "cli/listing.hpp"
#include "cli/preview.hpp"
#include "cli/run.hpp"
#include "logo/convert.hpp"
#include "logo/pgx.hpp"
#include "logo/blank_logo.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/replace.hpp"
#include "ops/verify.hpp"

namespace zozo::cli {

namespace {

// Compresses the first `length` bytes of `source` into the TMP work file and
// returns the payload's size. The header will say `length` bytes were
// compressed, so exactly those must have been: a source that shrank gives a
// short read (its error), one that grew or shrank is caught by its size.
std::uint32_t compress_into_tmp(Run& run, platform::File& source, std::uint32_t length, const std::string& name) {
    platform::Stream& tmp = run.files.tmp_work;
    FileSource from(source, name, length);
    StreamSink to(tmp);
    run.compressor.compress(from, to);
    from.check_size();
    checked_flush(tmp);
    const std::uint32_t payload_size = checked_stream_size(tmp);
    if (payload_size == 0) throw zero_length_file();
    return payload_size;
}

// A new payload in the TMP work file, and the data it holds compressed.
struct PreparedPayload {
    rom::NewPayload sizes;
    std::vector<std::uint8_t> data;  // the data, unless it is the second input's
    bool data_is_second_input = false;
};

// Looks up the module of `kind`, has `make_payload` put the new payload into
// the TMP work file, writes the output with it and checks what was written.
template <class MakePayload>
void replace_module(Run& run, rom::ModuleKind kind, MakePayload make_payload) {
    WorkFiles& f = run.files;
    FileSource rom_file(f.rom_in, *f.rom_name, f.rom_size);
    ImageReader rom(rom_file, f.rom_size);
    const rom::Image image(rom);
    const rom::ModuleLookup module = find_module_listed(run, image, kind);
    const PreparedPayload prepared = make_payload();
    const rom::ModuleHeader header = rom::replacement_header(module, f.rom_size, prepared.sizes);
    if (run.verbose()) print_module_line(run.console, "New:", header);
    FileSource payload_file(f.tmp_work.file(), f.tmp_work.name(), prepared.sizes.payload_size);
    StreamSink out(f.out.stream());
    rom::write_patched_rom(rom, payload_file, out, module.module_pos, header);
    // The payload copied is the one the header describes.
    check_size_unchanged(f.tmp_work.file(), prepared.sizes.payload_size, f.tmp_work.name());

#ifndef ZOZO_BENCH_UNCHECKED  // defined only for the benchmark that measures the check's cost
    WrittenImage written(f.out.stream(), f.rom_size);
    f.out.start_sync();  // the check runs while the image goes to disk
    MemorySource data_in_memory(prepared.data, "payload data");
    FileSource second_input(f.second_in, f.second_name.value_or(""), f.second_size);
    ops::verify_replacement(image, rom::Image(written.reader), module, header,
                            prepared.data_is_second_input ? static_cast<ByteSource&>(second_input)
                                                          : static_cast<ByteSource&>(data_in_memory));
#endif
}

}  // namespace

rom::ModuleLookup find_module_listed(Run& run, const rom::Image& rom, rom::ModuleKind kind) {
    const rom::ModuleLookup module = rom::find_module(rom, kind);
    if (run.verbose()) {
        print_module_heading(run.console);
        print_module_line(run.console, "Old:", module.current_header);
    }
    return module;
}

void run_dark(Run& run) {
    WorkFiles& f = run.files;
    replace_module(run, rom::ModuleKind::Logo, [&] {
        checked_write(f.tmp_work, logo::blank_logo_payload.data(), logo::blank_logo_payload.size());
        checked_flush(f.tmp_work);
        PreparedPayload prepared;
        prepared.sizes.expanded_size = logo::blank_logo_size;
        prepared.sizes.payload_size = checked_stream_size(f.tmp_work);
        if (prepared.sizes.payload_size != logo::blank_logo_payload.size()) throw zero_length_file();
        prepared.data = logo::blank_logo();
        return prepared;
    });
}

void run_logo(Run& run) {
    WorkFiles& f = run.files;
    std::string warning;  // printed once the output is written, after the verbose lines
    replace_module(run, rom::ModuleKind::Logo, [&] {
        const CommandOptions& o = run.cl.options;
        FileSource bmp(f.second_in, *f.second_name, f.second_size);
        const logo::PgxImage picture = logo::convert_bmp_to_pgx(bmp, {o.logo_x, o.logo_y, o.custom_palette});
        check_size_unchanged(f.second_in, f.second_size, *f.second_name);
        if (run.verbose()) print_logo_lines(run.console, picture);
        warning = off_screen_warning(picture);
        PreparedPayload prepared;
        prepared.data = picture.encode();
        checked_write(f.pgx_work, prepared.data.data(), prepared.data.size());
        checked_flush(f.pgx_work);
        if (o.preview && !run.cl.has(Batch)) preview_logo(picture, run.console, run.wait_key);

        prepared.sizes.expanded_size = checked_stream_size(f.pgx_work);
        if (prepared.sizes.expanded_size == 0) throw zero_length_file();
        // The work file holds the converted logo and nothing else.
        if (prepared.sizes.expanded_size != prepared.data.size())
            throw Failure::file(f.pgx_work.name(), changed_size_detail);
        prepared.sizes.payload_size =
            compress_into_tmp(run, f.pgx_work.file(), prepared.sizes.expanded_size, f.pgx_work.name());
        return prepared;
    });
    if (!warning.empty() && !run.cl.has(Silent)) print_warning(run.console, warning);
}

void run_vga(Run& run) {
    WorkFiles& f = run.files;
    replace_module(run, rom::ModuleKind::Vga, [&] {
        FileSource vga(f.second_in, *f.second_name, f.second_size);
        rom::check_vga_bios(vga);
        PreparedPayload prepared;
        prepared.sizes.payload_size = compress_into_tmp(run, f.second_in, f.second_size, *f.second_name);
        prepared.sizes.expanded_size = f.second_size;
        prepared.data_is_second_input = true;
        return prepared;
    });
}

}  // namespace zozo::cli
