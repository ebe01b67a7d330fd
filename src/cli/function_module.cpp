#include "cli/file_io.hpp"
#include "cli/functions.hpp"
#include "cli/listing.hpp"
#include "cli/preview.hpp"
#include "cli/run.hpp"
#include "core/failure.hpp"
#include "logo/convert.hpp"
#include "rom/module_chain.hpp"
#include "rom/module_replace.hpp"

namespace zozo::cli {

namespace {

// A work file that should hold a payload but holds nothing.
Failure empty_work_file() { return Failure("Invalid zero length file detected", ExitCode::InvalidInput); }

// Compresses the first `length` bytes of `source` into the TMP work file and
// returns the payload's size. The header will say `length` bytes were
// compressed, so exactly those must have been: a source that shrank gives a
// short read (its error), one that grew or shrank is caught by its size.
std::uint32_t compress_into_tmp(Run& run, platform::File& source, std::uint32_t length, const std::string& name) {
    platform::Stream& tmp = run.files.tmp_work;
    FileByteSource from(source, length, name);
    StreamByteSink to(tmp);
    try {
        run.compressor.compress(from, to);
    } catch (const lh5::SinkError&) {
        throw file_failure(tmp.name(), tmp.last_error());
    }
    if (from.delivered() != length) throw Failure::file(name, changed_size_detail);
    check_size_unchanged(source, length, name);
    checked_flush(tmp);
    const std::uint32_t payload_size = checked_stream_size(tmp);
    if (payload_size == 0) throw empty_work_file();
    return payload_size;
}

// Looks up the module of `kind`, has `make_payload` put the new payload into
// the TMP work file, and writes the output with it.
template <class MakePayload>
void replace_module(Run& run, rom::ModuleKind kind, MakePayload make_payload) {
    WorkFiles& f = run.files;
    FileImage rom_file(f.rom_in, *f.rom_name, f.rom_size);
    ImageReader rom(rom_file, f.rom_size);
    const rom::ModuleLookup module = rom::find_module(rom, f.address_mask, kind);
    if (run.verbose()) {
        print_module_heading(run.console);
        print_module_line(run.console, "Old:", module.current_header);
    }
    const rom::NewPayload payload = make_payload();
    const rom::ModuleHeader header = rom::replacement_header(module, f.rom_size, payload);
    if (run.verbose()) print_module_line(run.console, "New:", header);
    FileImage payload_file(f.tmp_work.file(), f.tmp_work.name(), payload.payload_size);
    StreamSink out(f.out.stream());
    rom::write_patched_rom(rom, payload_file, out, module.module_pos, header);
    // The payload copied is the one the header describes.
    check_size_unchanged(f.tmp_work.file(), payload.payload_size, f.tmp_work.name());
}

}  // namespace

void run_dark(Run& run) {
    WorkFiles& f = run.files;
    replace_module(run, rom::ModuleKind::Logo, [&] {
        checked_write(f.tmp_work, rom::dark_payload.data(), rom::dark_payload.size());
        checked_flush(f.tmp_work);
        rom::NewPayload payload;
        payload.expanded_size = rom::dark_expanded_size;
        payload.payload_size = checked_stream_size(f.tmp_work);
        if (payload.payload_size != rom::dark_payload.size()) throw empty_work_file();
        return payload;
    });
}

void run_logo(Run& run) {
    WorkFiles& f = run.files;
    replace_module(run, rom::ModuleKind::Logo, [&] {
        const CommandOptions& o = run.cl.options;
        FileImage bmp(f.second_in, *f.second_name, f.second_size);
        const logo::PgxImage picture = logo::convert_bmp_to_pgx(bmp, {o.logo_x, o.logo_y, o.custom_palette});
        check_size_unchanged(f.second_in, f.second_size, *f.second_name);
        const std::vector<std::uint8_t> pgx = picture.encode();
        checked_write(f.pgx_work, pgx.data(), pgx.size());
        checked_flush(f.pgx_work);
        if (o.preview && !run.cl.has(Batch)) preview_logo(picture, run.console, run.wait_key);

        rom::NewPayload payload;
        payload.expanded_size = checked_stream_size(f.pgx_work);
        if (payload.expanded_size == 0) throw empty_work_file();
        // The work file holds the converted logo and nothing else.
        if (payload.expanded_size != pgx.size()) throw Failure::file(f.pgx_work.name(), changed_size_detail);
        payload.payload_size = compress_into_tmp(run, f.pgx_work.file(), payload.expanded_size, f.pgx_work.name());
        return payload;
    });
}

void run_vga(Run& run) {
    WorkFiles& f = run.files;
    replace_module(run, rom::ModuleKind::Vga, [&] {
        rom::NewPayload payload;
        payload.payload_size = compress_into_tmp(run, f.second_in, f.second_size, *f.second_name);
        payload.expanded_size = f.second_size;
        return payload;
    });
}

}  // namespace zozo::cli
