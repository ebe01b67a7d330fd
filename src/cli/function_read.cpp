// The functions that read an image: INFO, GETLOGO and GETVGA.

#include <string>
#include <vector>

#include "cli/file_io.hpp"
#include "cli/functions.hpp"
#include "cli/image_map.hpp"
#include "cli/listing.hpp"
#include "cli/preview.hpp"
#include "cli/run.hpp"
#include "ops/verify.hpp"
#include "logo/bmp.hpp"
#include "logo/pgx.hpp"
#include "rom/image.hpp"
#include "rom/lookup.hpp"
#include "rom/payload.hpp"

namespace zozo::cli {

namespace {

// Looks up the module of `kind` as DARK, LOGO and VGA do ("Old:" with -v)
// and returns its data.
std::vector<std::uint8_t> module_data(Run& run, rom::ModuleKind kind) {
    WorkFiles& f = run.files;
    FileSource rom_file(f.rom_in, *f.rom_name, f.rom_size);
    ImageReader rom(rom_file, f.rom_size);
    const rom::Image image(rom);
    const rom::ModuleLookup module = find_module_listed(run, image, kind);
    return rom::expand_payload(image, module.module_pos, module.current_header);
}

// Writes `bytes` as the output and reads them back before they are put in place.
void write_output(Run& run, const std::vector<std::uint8_t>& bytes) {
    platform::Stream& out = run.files.out.stream();
    checked_write(out, bytes.data(), bytes.size());
    const auto size = static_cast<std::uint32_t>(bytes.size());
    WrittenImage written(out, size);
    run.files.out.start_sync();  // the check runs while the file goes to disk
    MemorySource expected_file(bytes, "expected output");
    ImageReader expected(expected_file, size);
    ops::require_same_bytes(expected, written.reader, 0, size, "the written file");
}

}  // namespace

void run_info(Run& run) {
    FileSource rom_file(run.files.rom_in, *run.files.rom_name, run.files.rom_size);
    ImageReader rom(rom_file, run.files.rom_size);
    print_image_map(run.console, rom, run.verbose());
}

void run_get_logo(Run& run) {
    const std::vector<std::uint8_t> data = module_data(run, rom::ModuleKind::Logo);
    const logo::PgxImage picture = logo::decode_pgx(data);
    write_output(run, logo::encode_bmp(picture));
    const CommandOptions& o = run.cl.options;
    if (o.preview && !run.cl.has(Batch)) preview_logo(picture, run.console, run.wait_key);
    run.console.print("\nLogo %u x %u at left %u, top %u: LOGO ... -lx%u -ly%u%s\n", unsigned{picture.width},
                      unsigned{picture.height}, unsigned{picture.left}, unsigned{picture.top},
                      unsigned{picture.left}, unsigned{picture.top}, picture.palette ? " -lp" : "");
}

void run_get_vga(Run& run) { write_output(run, module_data(run, rom::ModuleKind::Vga)); }

}  // namespace zozo::cli
