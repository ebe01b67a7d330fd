#pragma once

// The operations, one per function. Each takes the request (inputs, output,
// work files, options) and the progress it reports to, looks up what it
// works on, makes the new image or file, checks what was written and
// returns the record of what it did; a failure is thrown (see
// ops/failures.hpp for what the user is told of it).

#include <memory>
#include <string>

#include "core/byte_io.hpp"
#include "core/image_reader.hpp"
#include "logo/pgx.hpp"
#include "logo/picture_convert.hpp"
#include "ops/functions.hpp"
#include "ops/options.hpp"
#include "ops/progress.hpp"
#include "ops/results.hpp"
#include "usercode/remove.hpp"

namespace zozo::ops {

// DARK: the logo module gets the blank logo.
ModuleChange dark(const Request& request, Progress& progress);
// LOGO: the second input, a PNG or BMP (or the picture of the request),
// converted, compressed, into the logo module.
ModuleChange logo(const Request& request, Progress& progress);
// VGA: the second input, a VGA BIOS, compressed, into the VGA BIOS module.
ModuleChange vga(const Request& request, Progress& progress);
// USER listing.
UsercodeListing user_list(const Request& request, Progress& progress);
// USER adding: the second input into the usercode area.
UsercodeChange user_add(const Request& request, Progress& progress);
// INFO: the map of the image; how INFO ends is part of the map.
ImageMap info(const Request& request, Progress& progress);
// INFO's map of the image `image` reads. With `budget` its decoding is
// bounded as INFO bounds it; without, every LH5 payload is decoded (EXTRACT,
// which decodes them all anyway).
ImageMap map_image(std::shared_ptr<ImageReader> image, bool budget);
// GETLOGO: the logo written as a BMP file.
LogoRead get_logo(const Request& request, Progress& progress);
// GETVGA: the VGA BIOS written as a file.
ModuleRead get_vga(const Request& request, Progress& progress);
// GETUSER: the usercode module chosen by -id (and -at) written as a file.
UsercodeRead get_user(const Request& request, Progress& progress);
// DELUSER: the image without the usercode module chosen by -id (and -at).
UsercodeRemoval del_user(const Request& request, Progress& progress);
// EXTRACT: every module of the chain and every usercode module written into
// the request's folder, with index.txt listing them.
Extraction extract(const Request& request, Progress& progress);

// The name EXTRACT gives a usercode module's file: "user-NIC1-00.bin" for the
// first module of ID NIC1 (`number` 0), a byte of the ID other than a
// letter, a digit, '-' and '_' as %XX.
std::string usercode_file_name(const usercode::ModuleId& id, unsigned number);

// The logo an image holds, read as GETLOGO reads it, without writing it.
LogoRead read_logo(ByteSource& rom, Progress& progress);
// The picture LOGO makes of a picture file, without an image to put it into;
// a refusal is PictureRefused.
logo::PictureConversion convert_logo(ByteSource& picture, const LogoOptions& options);
// The same for a picture decoded elsewhere, named `name` in a refusal.
logo::PictureConversion convert_logo(const logo::Picture& picture, const std::string& name,
                                     const LogoOptions& options);

// What adding a logo warns of: a position past the screen, which centres
// the picture; a picture that reaches past the screen; colours the standard
// colours change much.
std::vector<Warning> logo_warnings(const logo::PgxImage& picture, const LogoOptions& options,
                                   const logo::PictureFacts& facts);

}  // namespace zozo::ops
