#pragma once

// What an operation tells while it runs, at the moments a front end shows it
// (the command line's -v lines and its -ld preview). Every call has a
// default that does nothing.

#include <cstdint>
#include <string>

#include "logo/pgx.hpp"
#include "logo/picture_convert.hpp"
#include "rom/headers.hpp"
#include "rom/lookup.hpp"
#include "usercode/add.hpp"
#include "usercode/area.hpp"

namespace zozo::ops {

class Progress {
public:
    virtual ~Progress() = default;
    // DARK, LOGO, VGA, GETLOGO, GETVGA: the module found.
    virtual void module_found(const rom::ModuleLookup& module) { (void)module; }
    // LOGO: the picture converted, and what was done to it.
    virtual void logo_converted(const logo::PgxImage& picture, const logo::PictureFacts& facts) {
        (void)picture;
        (void)facts;
    }
    // LOGO: the converted picture is in the PGX work file and is compressed next.
    virtual void logo_staged(const logo::PgxImage& picture) { (void)picture; }
    // DARK, LOGO, VGA: the header the module gets.
    virtual void header_made(const rom::ModuleHeader& header) { (void)header; }
    // USER adding: the area as scanned, before its layout is used.
    virtual void usercode_scanned(const usercode::UsercodeArea& area) { (void)area; }
    // USER adding: the new descriptor.
    virtual void entry_prepared(const usercode::PreparedEntry& entry) { (void)entry; }
    // GETUSER, DELUSER: the module chosen, its descriptor and where its data lie.
    virtual void usercode_chosen(const usercode::UsercodeEntry& entry, std::uint32_t data_pos) {
        (void)entry;
        (void)data_pos;
    }
    // EXTRACT: a file of the folder, written and read back.
    virtual void file_written(const std::string& name, std::uint64_t size) {
        (void)name;
        (void)size;
    }
};

}  // namespace zozo::ops
