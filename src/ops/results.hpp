#pragma once

// What the operations return: the records a front end prints, shows or
// turns into data. Warnings are data too; the front end words them (see
// ops/text.hpp).

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/image_reader.hpp"
#include "logo/pgx.hpp"
#include "logo/picture_convert.hpp"
#include "ops/owner_map.hpp"
#include "ops/regions.hpp"
#include "rom/chain.hpp"
#include "rom/headers.hpp"
#include "rom/lookup.hpp"
#include "rom/payload.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"
#include "usercode/remove.hpp"

namespace zozo::ops {

// The logo reaches past the right or bottom edge of the 640 x 480 screen;
// it is written as asked.
struct OffScreen {
    std::uint16_t left = 0;
    std::uint16_t width = 0;
    std::uint16_t top = 0;
    std::uint16_t height = 0;
};

// The usercode area already holds a module of the new module's ID; the new
// one is added as well.
struct DuplicateId {
    std::array<std::uint8_t, 4> id{};
};

// -lx or -ly of `value`, past the screen: the logo is centred on that axis.
struct CentredPosition {
    char axis = 'x';  // 'x' for -lx, 'y' for -ly
    std::uint16_t value = 0;
};

// Without -lp the standard colours change the picture's colours much: the
// root mean square distance of its pixels to their nearest standard colours
// is `error` (8-bit units), above logo::colour_loss_bound.
struct ColourLoss {
    double error = 0;
};

// USER adding without -id: the module's ID is four blanks.
struct NoId {};

using Warning = std::variant<OffScreen, DuplicateId, CentredPosition, ColourLoss, NoId>;

// A range of the image's bytes, [from, to).
struct ByteRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// DARK, LOGO, VGA: the module whose payload was replaced.
struct ModuleChange {
    rom::ModuleLookup module;       // where it is, its header before, the control block
    rom::ModuleHeader new_header;   // its header after
    ByteRange changed;              // the module's 27 + FootPr bytes: nothing outside them changed
    std::uint32_t rom_size = 0;
    std::optional<logo::PgxImage> picture;  // LOGO: the picture converted
    std::optional<logo::PictureFacts> picture_facts;  // LOGO: what was read and how it was made a logo
    std::vector<Warning> warnings;
};

// USER adding: the module added to the usercode area.
struct UsercodeChange {
    std::shared_ptr<ImageReader> image;  // the ROM as read, which `area` reads its descriptors from
    usercode::UsercodeArea area;      // as it was
    usercode::PreparedEntry entry;    // the new descriptor and the values it was made from
    std::vector<ByteRange> changed;   // the module's bytes and the two descriptor places
    std::uint32_t rom_size = 0;
    std::vector<Warning> warnings;
};

// USER listing: the area as the scan found it (a walk that failed keeps the
// descriptors read before the failure, and the failure).
struct UsercodeListing {
    std::shared_ptr<ImageReader> image;  // the ROM as read, which `area` reads its descriptors from
    usercode::UsercodeArea area;
};

// INFO: the map of the image. Its headers and descriptors are read again
// from `image` where they are shown, so the record keeps a few bytes per
// module and none per descriptor; it needs the ROM's source as long as it
// lives.
struct ImageMap {
    std::uint32_t rom_size = 0;
    std::uint32_t address_mask = 0;
    std::shared_ptr<ImageReader> image;
    std::optional<OwnerMap> owners;  // the structures found and their failures
    // Per module of the chain, the check of its payload.
    std::vector<rom::ModuleCheck> checks;
    // What overlaps what, at most one per line (see OwnerMap::overlaps).
    std::vector<Overlap> overlaps;
    // The decoding budget: once the payloads decoded add up to more than
    // this, the others are checked without decoding; how many LH5 payloads
    // were not decoded, and the module of the first.
    std::uint64_t decode_limit = 0;
    std::size_t undecoded = 0;
    std::uint32_t first_undecoded = 0;
    // Lines that fail: modules (a first pointer past the end counts as one)
    // and usercode descriptors.
    std::size_t failed = 0;
    std::size_t failed_descriptors = 0;
    // How INFO ends: nothing (every check passed), the control block
    // search's failure, no module chain, modules or descriptors that fail,
    // or payloads not decoded.
    std::exception_ptr outcome;

    // The control block search could not finish (a read past the end); the
    // chain was not looked at.
    const std::exception_ptr& search_failure() const { return owners->chain_failure(); }
    const rom::ChainWalk& chain() const { return owners->chain(); }
    rom::ChainEntry module(std::size_t index) const { return owners->module(index); }
    // The usercode area, or the failure of its search (no area included).
    const std::optional<usercode::UsercodeArea>& usercode() const { return owners->area(); }
    const std::exception_ptr& usercode_failure() const { return owners->area_failure(); }
    // The overlap shown on a module's line or a descriptor's line, if any.
    const Overlap* module_overlap(std::size_t index) const;
    const Overlap* usercode_overlap(std::size_t index) const;
};

// GETLOGO: the logo written as a BMP file.
struct LogoRead {
    rom::ModuleLookup module;
    logo::PgxImage picture;
    std::uint32_t written_size = 0;
    bool png = false;  // written as a PNG, else as a BMP
};

// GETVGA: the VGA BIOS written.
struct ModuleRead {
    rom::ModuleLookup module;
    std::uint32_t written_size = 0;
};

// GETUSER: the usercode module written.
struct UsercodeRead {
    std::shared_ptr<ImageReader> image;  // the ROM as read, which `area` reads its descriptors from
    usercode::UsercodeArea area;
    std::size_t index = 0;          // the module's descriptor in `area`
    std::uint32_t data_pos = 0;     // where its bytes lie in the image
    std::uint32_t written_size = 0;
};

// DELUSER: the usercode module taken out.
struct UsercodeRemoval {
    std::shared_ptr<ImageReader> image;  // the ROM as read, which `area` reads its descriptors from
    usercode::UsercodeArea area;     // as it was
    usercode::Removal removal;       // the module taken out and the descriptors afterwards
    std::vector<ByteRange> changed;  // the module data from the removed module up, and the descriptors
    std::uint32_t rom_size = 0;
};

// EXTRACT: a file of the folder.
struct ExtractedFile {
    std::string name;
    std::uint64_t size = 0;
};

// EXTRACT: the files written into the folder, in the order written
// (index.txt last).
struct Extraction {
    std::vector<ExtractedFile> files;
};

// What any function returns, for a front end that runs them from the table.
using Result = std::variant<ModuleChange, UsercodeListing, UsercodeChange, ImageMap, LogoRead, ModuleRead,
                            UsercodeRead, UsercodeRemoval, Extraction>;

}  // namespace zozo::ops
