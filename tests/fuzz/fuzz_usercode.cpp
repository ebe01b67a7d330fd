// The usercode scan (with its listing) and the adding of a module on an
// arbitrary ROM image and module file, as USER runs them. The layout found,
// every failure's exit code and every output image are compared with the
// reference model.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/failure.hpp"
#include "fuzz/fuzz_inputs.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/reference_model.hpp"
#include "platform/files.hpp"
#include "platform/stream.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace {

using namespace zozo;
using fuzz::Bytes;
using fuzz::check;
namespace model = test::model;

const std::string& path(const char* name) {
    static const std::string rom = fuzz::scratch_path("rom.bin"), mod = fuzz::scratch_path("module.bin"),
                             out = fuzz::scratch_path("out.bin");
    return name[0] == 'r' ? rom : name[0] == 'm' ? mod : out;
}

void list(const fuzz::UsercodeInput& in, const model::AreaScan& expected) {
    platform::Stream rom;
    check(rom.open_read(path("rom"), "rom.bin"), "open the ROM");
    try {
        const auto layout = usercode::scan_usercode_area(rom, static_cast<std::uint32_t>(in.image.size()), true,
                                                         in.verbose, fuzz::null_console());
        check(expected.outcome == model::Outcome::Ok, "an area was found where the model finds none");
        check(layout.area_start == expected.area_start, "area start differs from the model's");
        check(layout.data_end == expected.data_end, "data end differs from the model's");
        check(layout.end_entry_pos == expected.end_entry_pos, "end descriptor differs from the model's");
        check(layout.available == expected.available, "available space differs from the model's");
    } catch (const Failure& failure) {
        check(expected.outcome != model::Outcome::Ok, "the model finds an area the scan missed");
        check(static_cast<int>(failure.code()) == static_cast<int>(expected.outcome),
              "the scan failed with another exit code than the model's");
    }
}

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

    usercode::UsercodeOptions options;
    options.usercode_id = in.id;
    options.revision = in.revision;
    options.exec_type = in.exec_type;
    options.load_time = in.load_time;
    options.exec_time = in.exec_time;
    options.load_address = in.load_address;
    options.entry_point = in.entry_point;

    const auto rom_size = static_cast<std::uint32_t>(in.image.size());
    const auto module_size = static_cast<std::uint32_t>(in.module.size());
    platform::Stream rom, module, out;
    check(rom.open_read(path("rom"), "rom.bin"), "open the ROM");
    check(module.open_read(path("module"), "module.bin"), "open the module");
    check(platform::create_work_file(out, path("out"), "out.bin"), "create the output");
    try {
        const auto layout = usercode::scan_usercode_area(rom, rom_size, false, in.verbose, fuzz::null_console());
        const auto entry =
            usercode::prepare_usercode_entry(layout, options, module, module_size, in.verbose, fuzz::null_console());
        usercode::write_usercode_rom(layout, entry, rom, module, out, rom_size, module_size);
    } catch (const Failure& failure) {
        check(expected.outcome != model::Outcome::Ok, "adding failed where the model adds the module");
        check(static_cast<int>(failure.code()) == static_cast<int>(expected.outcome),
              "adding failed with another exit code than the model's");
        return;
    }
    check(expected.outcome == model::Outcome::Ok, "a module was added where the model refuses it");
    check(out.close(), "close the output");
    const Bytes written = fuzz::read_bytes(path("out"));
    check(written.size() == in.image.size(), "the output's length differs from the ROM's");
    check(written == expected.image, "the output differs from the model's image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::UsercodeInput in;
    if (!fuzz::decode_usercode_input(data, size, in)) return 0;
    fuzz::write_bytes(path("rom"), in.image);
    fuzz::write_bytes(path("module"), in.module);
    list(in, model::scan_area(in.image));
    // The run driver refuses an empty module file before the scan.
    if (!in.module.empty()) add(in);
    return 0;
}
