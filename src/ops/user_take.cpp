// GETUSER and DELUSER: a usercode module, chosen by its ID, written as a
// file or taken out of the image.

#include <memory>
#include <vector>

#include "core/image_reader.hpp"
#include "ops/check.hpp"
#include "ops/errors.hpp"
#include "ops/operations.hpp"
#include "ops/owner_map.hpp"
#include "ops/verify.hpp"
#include "rom/image.hpp"
#include "usercode/area.hpp"
#include "usercode/remove.hpp"

namespace zozo::ops {

namespace {

// The area scanned whole and the module of the request's -id and -at in it.
struct Chosen {
    usercode::UsercodeArea area;
    std::size_t index = 0;
    std::uint32_t data_pos = 0;
};

Chosen choose(const Request& request, Function function, ImageReader& rom, Progress& progress) {
    // The command line refuses this before it opens a file; a caller on
    // memory gets the same words.
    const std::string missing = missing_switch(row(function), request.options);
    if (!missing.empty()) throw Error(OptionRejected{missing});
    Chosen chosen;
    chosen.area = usercode::scan_usercode_area(rom);
    progress.usercode_scanned(chosen.area);
    chosen.area.layout_or_throw();
    chosen.index = usercode::choose_module(chosen.area, *request.options.user.id, request.options.at);
    const usercode::UsercodeEntry entry = chosen.area.entry(chosen.index);
    chosen.data_pos = usercode::data_position(chosen.area, entry);
    progress.usercode_chosen(entry, chosen.data_pos);
    return chosen;
}

}  // namespace

UsercodeRead get_user(const Request& request, Progress& progress) {
    auto image = std::make_shared<ImageReader>(request.rom);
    ImageReader& rom = *image;
    Chosen chosen = choose(request, Function::get_user, rom, progress);
    const std::uint32_t size = chosen.area.entry(chosen.index).size;
    // Known to lie in the file before its room is taken.
    const ReadPart part{"the data of the usercode module", chosen.data_pos};
    rom.require(chosen.data_pos, size, part);
    std::vector<std::uint8_t> data(size);
    rom.read(chosen.data_pos, data.data(), data.size(), part);
    write_checked(*request.output, data);
    return {std::move(image), std::move(chosen.area), chosen.index, chosen.data_pos, size};
}

UsercodeRemoval del_user(const Request& request, Progress& progress) {
    UsercodeRemoval change;
    change.image = std::make_shared<ImageReader>(request.rom);
    ImageReader& rom = *change.image;
    Chosen chosen = choose(request, Function::del_user, rom, progress);
    change.rom_size = rom.size();
    change.removal = usercode::plan_removal(chosen.area, chosen.index);
    change.area = std::move(chosen.area);
    const usercode::Removal& removal = change.removal;

    // Before anything is written: the bytes this run changes, the module
    // data from the removed module up, and the descriptors from the end
    // descriptor's old place to the top. Nothing outside them changes.
    constexpr std::uint64_t descriptor = usercode::UsercodeEntry::encoded_size;
    change.changed = {{removal.data_from, removal.data_end},
                      {removal.end_entry_pos, std::uint64_t{removal.top} + descriptor}};
    const OwnerMap owners(rom, change.area);
    owners.require_free({Change::What::moved_data, rom::ModuleKind::Logo, removal.data_from, removal.data_from,
                         removal.data_end});
    owners.require_free({Change::What::moved_descriptors, rom::ModuleKind::Logo, removal.end_entry_pos,
                         removal.end_entry_pos, std::uint64_t{removal.top} + descriptor});

    usercode::write_removal(change.area, removal, rom, request.output->sink());

    // After writing: what was written, read back, checked against what the
    // scan read.
    ImageReader written(read_back(*request.output, rom.size()));
    verify_usercode_removed(rom, written, change.area, removal);
    verify_chain_outside(rom::Image(rom), rom::Image(written), removal.data_from,
                         std::uint64_t{removal.top} + descriptor);
    return change;
}

}  // namespace zozo::ops
