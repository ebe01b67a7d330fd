// Times the conversion of pictures to a PGX logo and reports the peak memory:
// the largest picture taken (8000 x 8000, 24-bit BMP) scaled down with -fit,
// a 4000 x 3000 PNG, and a 640 x 480 picture of many colours with the
// standard colours, dithered, and with a chosen custom palette.
//   cmake --build build --target picture_bench && build/picture_bench
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include <lodepng.h>

#include "core/bytes.hpp"
#include "logo/picture_convert.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A smooth picture with noise: many colours, as a photograph has.
std::uint8_t component(unsigned x, unsigned y, unsigned k, std::mt19937& rng) {
    const unsigned base = (x * (k + 1) * 3 + y * (3 - k) * 2) / 16 + (x / 37 + y / 23) * 11 * k;
    return static_cast<std::uint8_t>((base + rng() % 24) & 0xFF);
}

Bytes bmp24(unsigned w, unsigned h) {
    const std::size_t row = (std::size_t{w} * 3 + 3) / 4 * 4;
    Bytes b(54 + row * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    zozo::put_u32le(&b[10], 54);
    zozo::put_u32le(&b[14], 40);
    zozo::put_u32le(&b[18], w);
    zozo::put_u32le(&b[22], h);
    zozo::put_u16le(&b[26], 1);
    zozo::put_u16le(&b[28], 24);
    std::mt19937 rng(1);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < 3; ++k) b[54 + (h - 1 - y) * row + 3 * x + 2 - k] = component(x, y, k, rng);
    return b;
}

Bytes png(unsigned w, unsigned h) {
    Bytes raw(std::size_t{w} * h * 3);
    std::mt19937 rng(2);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned k = 0; k < 3; ++k) raw[(std::size_t{y} * w + x) * 3 + k] = component(x, y, k, rng);
    unsigned char* out = nullptr;
    std::size_t size = 0;
    lodepng_encode24(&out, &size, raw.data(), w, h);
    Bytes file(out, out + size);
    std::free(out);
    return file;
}

double peak_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void run(const char* what, const Bytes& file, bool custom, bool dither) {
    zozo::logo::PictureOptions options;
    options.fit = true;
    options.dither = dither;
    double best = 1e9;
    zozo::logo::PictureConversion c;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        c = zozo::logo::convert_picture_to_pgx(file, {0xFFFF, 0xFFFF, custom}, options);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("%-40s %7.3f s  %5u x %-5u -> %3u x %-3u  %7zu colours  error %5.1f  peak %6.0f MiB\n", what, best,
                c.facts.read.width, c.facts.read.height, c.pgx.width, c.pgx.height, c.facts.colours,
                c.facts.colour_error, peak_mib());
}

}  // namespace

int main() {
    const Bytes photo = bmp24(640, 480);
    run("640 x 480 BMP, standard colours", photo, false, false);
    run("640 x 480 BMP, dithered", photo, false, true);
    run("640 x 480 BMP, chosen palette", photo, true, false);
    run("640 x 480 BMP, chosen palette, dithered", photo, true, true);
    const Bytes medium = png(4000, 3000);
    run("4000 x 3000 PNG, -fit", medium, false, false);
    const Bytes largest = bmp24(8000, 8000);
    run("8000 x 8000 BMP, -fit", largest, false, false);
}
