#include "cli/image_map.hpp"

#include <optional>
#include <string>

#include "cli/listing.hpp"
#include "core/bytes.hpp"
#include "ops/errors.hpp"
#include "ops/failures.hpp"
#include "ops/text.hpp"
#include "rom/chain.hpp"
#include "rom/image.hpp"
#include "usercode/area.hpp"

namespace zozo::cli {

namespace {

// The usercode section of INFO: the area as USER lists it, or why there is
// none. It never decides the exit code.
void print_usercode_section(const platform::Console& console, ImageReader& rom, bool verbose) {
    try {
        const usercode::UsercodeArea area = usercode::scan_usercode_area(rom);
        console.print("\nUsercode area at %s:\n", hex_position(area.area_start).c_str());
        try {
            print_usercode_area(console, area,
                                verbose ? UsercodeListing::dumps_and_lines : UsercodeListing::lines);
        } catch (const zozo::Error&) {
            console.print("\nThe usercode area is not sound: %s\n", ops::report(std::current_exception()).message.c_str());
        }
    } catch (const zozo::Error&) {
        const ops::Report f = ops::report(std::current_exception());
        if (f.code == ops::ExitCode::RomContent) {
            console.print("\nNo usercode area.\n");
        } else {
            console.print("\nThe usercode area cannot be searched: %s\n",
                              f.detail.empty() ? f.message.c_str() : f.detail.c_str());
        }
    }
}

}  // namespace

void print_image_map(const platform::Console& console, ImageReader& rom, bool verbose, ImageMap* found) {
    const std::uint32_t size = rom.size();
    const rom::Image image(rom);
    console.print("\nROM file: %u bytes (%s)\n", static_cast<unsigned>(size), hex_position(size).c_str());

    ImageMap local;
    ImageMap& map = found ? *found : local;
    map.walk = rom::walk_chain(image);
    const rom::ChainWalk& walk = map.walk;
    if (!walk.control) {
        console.print("\nNo control block with a first module.\n");
        print_usercode_section(console, rom, verbose);
        throw ops::Error(ops::NoModuleChain{});
    }
    const std::uint32_t first = walk.control->block.first_module;
    console.print("Control block at %s, first module pointer %08X (offset %s)\n",
                  hex_position(walk.control->offset).c_str(), static_cast<unsigned>(first),
                  hex_position(image.offset_of(first)).c_str());

    std::size_t failed = 0;
    if (walk.entries.empty() && walk.end == rom::ChainEnd::past_end) {
        console.print("The first module pointer points past the end of the file.\n");
        ++failed;
    }
    if (!walk.entries.empty()) print_chain_heading(console);
    for (std::size_t i = 0; i < walk.entries.size(); ++i) {
        const rom::ChainEntry& e = walk.entries[i];
        const rom::ModuleCheck& check = map.checks.emplace_back(rom::check_chain_module(image, walk, i));
        if (!check.ok()) ++failed;
        print_chain_line(console, e.pos, e.header, rom::module_type_name(e.header), ops::module_check_text(check));
    }
    print_usercode_section(console, rom, verbose);
    if (failed > 0) {
        throw ops::Error(ops::ModulesFailCheck{failed, walk.entries.size()});
    }
}

}  // namespace zozo::cli
