#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "logo/picture.hpp"

namespace zozo::logo {

using PreviewHook = std::function<void(const LogoPicture&)>;

// Converts the BMP file `bmp_name` into the PGX file `pgx_name` (of each name
// at most the first 128 characters are used).
// x, y: left column / top row if below 640 / 480, else the picture is centred
// (the caller passes 0xFFFF when no position was given).
// colour_high / colour_low: 0-15 set the nibbles of the colour byte, other
// values keep 0 / 15.
// When `preview` is set, preview_hook(picture) runs once the PGX file has been
// written, before the files are closed.
// Accepted input: an uncompressed 4-bit BMP with bottom-up rows, a 40-, 108- or
// 124-byte information header, a width that is a multiple of 8 from 8 to 640
// and a height from 1 to 480.
// Failures throw zozo::Failure: Failure::file(bmp_name) / Failure::file(pgx_name)
// ("File I/O error"), "Invalid BMP file" (ExitCode::InvalidInput, with a detail
// line saying what is wrong), "Memory allocation error" (ExitCode::Memory).
// Both files are closed on return, also on failure; nothing is deleted.
void convert_bmp_to_pgx(const std::string& bmp_name, const std::string& pgx_name,
                        std::uint16_t x, std::uint16_t y, std::uint16_t colour_high, std::uint16_t colour_low,
                        bool preview, bool custom_palette, const PreviewHook& preview_hook);

}  // namespace zozo::logo
