// The usercode scan (with its listing) and the adding of a module through
// the operation on memory, on an arbitrary ROM image and module file, as
// USER runs them; choosing a module by its ID and place, writing its bytes
// and taking it out with the check of the written image, as GETUSER and
// DELUSER run them. The layout found, every failure's exit code and every
// output are compared with the reference model: an addition that would
// write over another structure must fail before it writes, and a written
// image differs from the ROM only in the new module's bytes and the two
// descriptor places.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/failure.hpp"
#include "fuzz/fuzz_inputs.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/reference_model.hpp"
#include "ops/failures.hpp"
#include "ops/operations.hpp"
#include "ops/options.hpp"
#include "ops/staging.hpp"
#include "ops/text.hpp"
#include "core/image_reader.hpp"
#include "ops/verify.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"
#include "usercode/remove.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;
using test::ExitCode;
namespace model = test::model;

// The scan as USER runs it: with the listing, and the dumps with -v.
usercode::UsercodeLayout scan(ImageReader& rom, bool list, bool verbose) {
    const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
    if (list || verbose) {
        ops::print_usercode_area(fuzz::null_text(), area,
                                 list && verbose ? ops::UsercodeListingKind::dumps_and_lines
                                 : list          ? ops::UsercodeListingKind::lines
                                                 : ops::UsercodeListingKind::dumps);
    }
    return area.layout_or_throw();
}

void list(const fuzz::UsercodeInput& in, const model::AreaScan& expected) {
    MemorySource source(in.image, "rom.bin");
    ImageReader rom(source, static_cast<std::uint32_t>(in.image.size()));
    try {
        const auto layout = scan(rom, true, in.verbose);
        check(expected.outcome == model::Outcome::Ok, "an area was found where the model finds none");
        check(layout.area_start == expected.area_start, "area start differs from the model's");
        check(layout.data_end == expected.data_end, "data end differs from the model's");
        check(layout.end_entry_pos == expected.end_entry_pos, "end descriptor differs from the model's");
        check(layout.available == expected.available, "available space differs from the model's");
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        check(expected.outcome != model::Outcome::Ok, "the model finds an area the scan missed");
        check(static_cast<int>(failure.code()) == static_cast<int>(expected.outcome),
              "the scan failed with another exit code than the model's");
    }
}

// The -v lines of USER adding, printed where a run prints them.
struct VerboseProgress : ops::Progress {
    void usercode_scanned(const usercode::UsercodeArea& area) override {
        ops::print_usercode_area(fuzz::null_text(), area, ops::UsercodeListingKind::dumps);
    }
    void entry_prepared(const usercode::PreparedEntry& entry) override {
        ops::print_usercode_values(fuzz::null_text(), entry);
        ops::print_usercode_dump(fuzz::null_text(), entry.entry);
    }
};

void add(const fuzz::UsercodeInput& in) {
    model::NewModule m;
    m.id = in.id;
    m.revision = in.revision;
    m.exec_type = in.exec_type;
    m.load_time = in.load_time;
    m.exec_time = in.exec_time;
    m.load_address = in.load_address;
    m.entry_point = in.entry_point;
    const model::AddResult expected = model::add_module(in.image, in.module, m);

    ops::Options options;
    options.user.id = in.id;
    options.user.revision = in.revision;
    options.user.exec_type = in.exec_type;
    options.user.load_time = in.load_time;
    options.user.exec_time = in.exec_time;
    options.user.load_address = in.load_address;
    options.user.entry_point = in.entry_point;

    MemorySource rom(in.image, "rom.bin");
    MemorySource module(in.module, "module.bin");
    ops::MemoryOutput output("out.rom");
    ops::Progress quiet;
    VerboseProgress verbose;
    std::optional<ops::UsercodeChange> change;
    std::optional<ops::Report> failure;
    try {
        change = ops::user_add({rom, &module, &output, nullptr, nullptr, options}, in.verbose ? verbose : quiet);
    } catch (...) {
        failure = ops::report(std::current_exception());
    }
    if (expected.outcome != model::Outcome::Ok) {
        check(failure.has_value(), "a module was added where the model refuses it");
        check(static_cast<int>(failure->code) == static_cast<int>(expected.outcome),
              "adding failed with another exit code than the model's");
        if (expected.outcome == model::Outcome::Verification)
            check(output.bytes().empty(), "an addition that would overwrite another structure wrote");
        return;
    }
    // The check of the written image refuses the model's image only where
    // the new bytes move the start of the chain or the area the search finds.
    const bool control_moved = model::find_control(expected.image).offset != model::find_control(in.image).offset;
    const model::AreaHeader area = model::find_area_header(expected.image);
    const bool area_moved = area.outcome != model::Outcome::Ok || area.start != model::find_area_header(in.image).start;
    if (failure) {
        check(failure->code == ops::ExitCode::Verification && (control_moved || area_moved),
              "adding failed where the model adds the module");
        return;
    }
    check(!control_moved, "a new image whose chain starts at another control block passed its check");
    check(!area_moved, "a new image whose usercode area the search finds elsewhere passed its check");
    check(output.bytes() == expected.image, "the output differs from the model's image");
    for (std::size_t i = 0; i < in.image.size(); ++i) {
        bool inside = false;
        for (const ops::ByteRange& r : change->changed) inside = inside || (i >= r.from && i < r.to);
        check(inside || output.bytes()[i] == in.image[i], "a byte outside the new module and descriptors changed");
    }
}

// GETUSER and DELUSER of one of the area's IDs (or of the input's own ID),
// at a place from the input (0: none given).
void take_out(const fuzz::UsercodeInput& in) {
    const auto ids = model::module_ids(in.image);
    const usercode::ModuleId id = ids.empty() || (in.load_time & 1) ? in.id : ids[in.exec_time % ids.size()];
    const std::uint32_t at = in.revision % 4;
    const model::ModuleBytes expected_bytes = model::module_bytes(in.image, id, at);
    const model::AddResult expected = model::remove_module(in.image, id, at);

    MemorySource rom_source(in.image, "rom.bin");
    ImageReader rom(rom_source, static_cast<std::uint32_t>(in.image.size()));
    usercode::UsercodeArea area;
    std::size_t index = 0;
    try {
        area = usercode::scan_usercode_area(rom);
        area.layout_or_throw();
        index = usercode::choose_module(area, id, at ? std::optional<std::uint32_t>(at) : std::nullopt);
    } catch (const zozo::Error&) {
        const test::Failure failure = test::current_failure();
        check(expected_bytes.outcome != model::Outcome::Ok && expected.outcome != model::Outcome::Ok,
              "no module was chosen where the model chooses one");
        check(static_cast<int>(failure.code()) == static_cast<int>(expected_bytes.outcome),
              "choosing failed with another exit code than the model's");
        return;
    }

    // GETUSER's bytes.
    const usercode::UsercodeEntry entry = area.entry(index);
    const std::uint32_t pos = usercode::data_position(area, entry);
    try {
        rom.require(pos, entry.size);
        Bytes data(entry.size);
        rom.read(pos, data.data(), data.size());
        check(expected_bytes.outcome == model::Outcome::Ok, "a module was read where the model reads none");
        check(data == expected_bytes.data, "the module's bytes differ from the model's");
    } catch (const zozo::Error&) {
        check(static_cast<int>(test::current_failure().code()) == static_cast<int>(expected_bytes.outcome),
              "reading the module failed with another exit code than the model's");
    }

    // DELUSER through the operation on memory: refused where the model
    // refuses, before anything is written where it would overwrite another
    // structure; else the model's image.
    ops::Options options;
    options.user.id = id;
    if (at) options.at = at;
    MemorySource rom_source_again(in.image, "rom.bin");
    ops::MemoryOutput output("out.rom");
    ops::Progress quiet;
    std::optional<ops::Report> failure;
    try {
        ops::del_user({rom_source_again, nullptr, &output, nullptr, nullptr, options}, quiet);
    } catch (...) {
        failure = ops::report(std::current_exception());
    }
    if (expected.outcome != model::Outcome::Ok) {
        check(failure.has_value(), "a module was removed where the model refuses it");
        check(static_cast<int>(failure->code) == static_cast<int>(expected.outcome),
              "removing failed with another exit code than the model's");
        if (expected.outcome == model::Outcome::Verification)
            check(output.bytes().empty(), "a removal that would overwrite another structure wrote");
        return;
    }
    // The check of the written image refuses the model's image only where
    // the moved bytes move the start of the chain or the area the search finds.
    const bool control_moved = model::find_control(expected.image).offset != model::find_control(in.image).offset;
    const model::AreaHeader found = model::find_area_header(expected.image);
    const bool area_moved = found.outcome != model::Outcome::Ok || found.start != model::find_area_header(in.image).start;
    if (failure) {
        check(failure->code == ops::ExitCode::Verification && (control_moved || area_moved),
              "removing failed where the model removes the module");
        return;
    }
    check(output.bytes() == expected.image, "the image without the module differs from the model's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::UsercodeInput in;
    if (!fuzz::decode_usercode_input(data, size, in)) return 0;
    list(in, model::scan_area(in.image));
    // The run driver refuses an empty module file before the scan.
    if (!in.module.empty()) add(in);
    take_out(in);
    return 0;
}
