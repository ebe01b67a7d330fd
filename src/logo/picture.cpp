/*
 * Recognises a picture file by its first bytes and passes it to the BMP or PNG reader. Both read
 * functions sniff the format first, and one without a reader ends in a PictureError. The size
 * check and the error names used across the picture code are here too.
 */
#include "logo/picture.hpp"

#include <cstring>

#include "logo/bmp_reader.hpp"
#include "logo/png_reader.hpp"

namespace zozo::logo {

const char* PictureError::what() const noexcept {
    // There is no default case, so a compiler can warn when a new Kind has no name here. The
    // return below the switch serves values outside the enum.
    switch (kind_) {
    case Kind::UnknownFormat: return "UnknownFormat";
    case Kind::OtherFormat: return "OtherFormat";
    case Kind::CutShort: return "CutShort";
    case Kind::HeaderSize: return "HeaderSize";
    case Kind::Planes: return "Planes";
    case Kind::BitsPerPixel: return "BitsPerPixel";
    case Kind::Compression: return "Compression";
    case Kind::BitMasks: return "BitMasks";
    case Kind::PixelOffset: return "PixelOffset";
    case Kind::BadSize: return "BadSize";
    case Kind::TooLarge: return "TooLarge";
    case Kind::PngDamaged: return "PngDamaged";
    case Kind::TooManyEntries: return "TooManyEntries";
    case Kind::DoesNotFit: return "DoesNotFit";
    case Kind::WidthNotMultipleOf8: return "WidthNotMultipleOf8";
    }
    return "PictureError";
}

namespace {

// The length is passed in because the TIFF signatures contain zero bytes, at which strlen would
// stop. Testing the size first keeps memcmp from reading past a short file.
bool starts_with(const std::uint8_t* bytes, std::size_t size, const char* prefix, std::size_t length) {
    return size >= length && std::memcmp(bytes, prefix, length) == 0;
}

}  // namespace

PictureFormat sniff_picture(const std::uint8_t* bytes, std::size_t size) {
    if (starts_with(bytes, size, "BM", 2)) return PictureFormat::Bmp;
    if (starts_with(bytes, size, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    if (starts_with(bytes, size, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (starts_with(bytes, size, "GIF87a", 6) || starts_with(bytes, size, "GIF89a", 6)) return PictureFormat::Gif;
    // Little- and big-endian TIFF, and their 64-bit form (BigTIFF).
    if (starts_with(bytes, size, "II*\0", 4) || starts_with(bytes, size, "MM\0*", 4) ||
        starts_with(bytes, size, "II+\0", 4) || starts_with(bytes, size, "MM\0+", 4))
        return PictureFormat::Tiff;
    // Bytes 4 to 7 hold the RIFF size, which varies from file to file, so they are skipped and 12
    // bytes are needed.
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return PictureFormat::Webp;
    return PictureFormat::Unknown;
}

namespace {

// Being noreturn lets both callers end with this call and no return value. The format goes into
// the error so that the message can name it.
[[noreturn]] void refuse_format(PictureFormat format) {
    throw PictureError(format == PictureFormat::Unknown ? PictureError::Kind::UnknownFormat
                                                        : PictureError::Kind::OtherFormat,
                       format);
}

}  // namespace

PictureHeader read_picture_header(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    const PictureFormat format = sniff_picture(bytes, size);
    if (format == PictureFormat::Bmp) return read_bmp_header(bytes, size, limits);
    if (format == PictureFormat::Png) return read_png_header(bytes, size, limits);
    refuse_format(format);
}

Picture read_picture(const std::uint8_t* bytes, std::size_t size, const PictureLimits& limits) {
    const PictureFormat format = sniff_picture(bytes, size);
    if (format == PictureFormat::Bmp) return read_bmp(bytes, size, limits);
    if (format == PictureFormat::Png) return read_png(bytes, size, limits);
    refuse_format(format);
}

void check_picture_size(PictureFormat format, std::uint64_t width, std::uint64_t height,
                        const PictureLimits& limits) {
    // PictureError keeps 32-bit sizes. A plain cast would wrap, turning 4294967296 into 0, so
    // larger values are reported as 0xFFFFFFFF.
    const auto clamp = [](std::uint64_t v) { return static_cast<std::uint32_t>(v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v); };
    // Tested before the limits, so a picture of 0 by 100000 is BadSize and not TooLarge.
    if (width == 0 || height == 0) throw PictureError(PictureError::Kind::BadSize, format, clamp(width), clamp(height));
    // The product is formed only when both sides are within max_side, a 32-bit value, so it cannot
    // overflow 64 bits. With the default limits 16384 x 16384 passes the side tests but is refused
    // for its 268435456 pixels.
    if (width > limits.max_side || height > limits.max_side || width * height > limits.max_pixels)
        throw PictureError(PictureError::Kind::TooLarge, format, clamp(width), clamp(height));
}

}  // namespace zozo::logo
