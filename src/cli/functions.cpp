#include "cli/functions.hpp"

#include <exception>
#include <optional>

#include "cli/console_text.hpp"
#include "cli/file_io.hpp"
#include "cli/preview.hpp"
#include "cli/run.hpp"
#include "ops/functions.hpp"
#include "ops/text.hpp"
#include "platform/os.hpp"

namespace zozo::cli {

namespace {

// -ld: the picture in the terminal until a key is pressed; not in batch mode.
void preview(Run& run, const logo::PgxImage& picture) {
    if (run.cl.options.preview && !run.cl.has(Batch)) preview_logo(picture, run.console, run.wait_key);
}

// The -v lines and the -ld preview, at the moments the operation reaches them.
class ConsoleProgress : public ops::Progress {
public:
    explicit ConsoleProgress(Run& run) : run_(run), out_(run.console) {}

    void module_found(const rom::ModuleLookup& module) override {
        if (!run_.verbose()) return;
        ops::print_module_heading(out_);
        ops::print_module_line(out_, "Old:", module.current_header);
    }
    void logo_converted(const logo::PgxImage& picture, const logo::PictureFacts& facts) override {
        if (run_.verbose()) ops::print_logo_lines(out_, picture, facts);
    }
    void logo_staged(const logo::PgxImage& picture) override { preview(run_, picture); }
    void header_made(const rom::ModuleHeader& header) override {
        if (run_.verbose()) ops::print_module_line(out_, "New:", header);
    }
    void usercode_scanned(const usercode::UsercodeArea& area) override {
        if (run_.verbose()) ops::print_usercode_area(out_, area, ops::UsercodeListingKind::dumps);
    }
    void entry_prepared(const usercode::PreparedEntry& entry) override {
        if (!run_.verbose()) return;
        ops::print_usercode_values(out_, entry);
        ops::print_usercode_dump(out_, entry.entry);
    }
    void usercode_chosen(const usercode::UsercodeEntry& entry, std::uint32_t data_pos) override {
        if (run_.verbose()) ops::print_usercode_choice(out_, entry, data_pos);
    }
    void file_written(const std::string& name, std::uint64_t size) override {
        if (run_.verbose()) ops::print_file_written(out_, name, size);
    }

private:
    Run& run_;
    ConsoleText out_;
};

// What each function prints once its operation has succeeded; a failure the
// result holds is thrown after what it prints.
struct Printer {
    Run& run;
    ConsoleText out{run.console};

    // Told once the output is in place.
    void warnings(const std::vector<ops::Warning>& list) { run.warnings = list; }
    void operator()(const ops::ModuleChange& change) { warnings(change.warnings); }
    void operator()(const ops::UsercodeChange& change) { warnings(change.warnings); }
    void operator()(const ops::UsercodeListing& listing) {
        ops::print_usercode_area(out, listing.area,
                                 run.verbose() ? ops::UsercodeListingKind::dumps_and_lines
                                               : ops::UsercodeListingKind::lines);
        if (listing.area.failure) std::rethrow_exception(listing.area.failure);
    }
    void operator()(const ops::ImageMap& map) {
        ops::print_image_map(out, map, run.verbose());
        if (map.outcome) std::rethrow_exception(map.outcome);
    }
    void operator()(const ops::LogoRead& read) {
        preview(run, read.picture);
        // Under -s the line alone, for a script to take the switches from.
        ops::print_logo_switches(out, read.picture, run.cl.has(Silent) && !run.verbose());
    }
    void operator()(const ops::ModuleRead&) {}
    void operator()(const ops::UsercodeRead&) {}
    void operator()(const ops::UsercodeRemoval&) {}
    void operator()(const ops::Extraction&) {}
};

}  // namespace

ops::Result run_function(Run& run) {
    WorkFiles& f = run.files;
    const ops::FunctionRow& function = ops::row(*run.cl.function);
    FileSource rom(f.rom_in, *f.rom_name, f.rom_size);
    std::optional<FileSource> second;
    if (f.second_name) second.emplace(f.second_in, *f.second_name, f.second_size);
    std::optional<FileOutput> output;
    // A dry run's output is discarded: it need not go to disk.
    if (f.output_name) output.emplace(f.out, !run.cl.has(DryRun));
    StreamStaging staging(f.pgx_work, f.tmp_work);
    std::optional<FileFolder> folder;
    if (f.folder.is_open()) folder.emplace(f.folder, platform::os::folder_name(*f.folder_name));

    ops::Request request{rom, second ? &*second : nullptr, output ? &*output : nullptr, &staging, &run.compressor,
                         run.cl.options, folder ? &*folder : nullptr};
    // GETLOGO writes a PNG for a name ending in .png.
    if (f.output_name) request.options.get_logo.png = ops::png_name(*f.output_name);
    if (run.cl.has(Json)) {
        ops::Progress quiet;
        return function.run(request, quiet);
    }
    ConsoleProgress progress(run);
    return function.run(request, progress);
}

void print_result(Run& run, const ops::Result& result) { std::visit(Printer{run}, result); }

void print_dry_run(Run& run, const ops::Result& result) {
    ConsoleText out(run.console);
    ops::print_dry_run(out, result, *run.cl.output_name);
}

}  // namespace zozo::cli
