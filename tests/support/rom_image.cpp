/*
 * Builds ROM images as byte vectors and computes what a module replacement should leave behind.
 * make_rom fills the image, writes the modules and then the control block, so where they overlap
 * the later write wins. All structures go through put_at, which refuses to write past the end, and
 * first_difference turns a comparison of two images into a message for a test.
 */
#include "support/rom_image.hpp"

#include <cstdio>
#include <stdexcept>

namespace zozo::test {

namespace {

// Stores the low byte first, whatever the host's byte order: 0x00050000 becomes 00 00 05 00.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_at(std::vector<std::uint8_t>& image, std::size_t pos, const std::uint8_t* bytes, std::size_t count) {
    // The image never grows here, because its size also determines the top addresses; a plan that
    // does not fit is an error in the test.
    if (pos + count > image.size()) throw std::logic_error("ROM image builder: structure past the end");
    for (std::size_t i = 0; i < count; ++i) image[pos + i] = bytes[i];
}

}  // namespace

// The fields are packed without padding, so the 32-bit ones from offset 11 on are unaligned and
// are written byte by byte.
std::array<std::uint8_t, 27> encode_module_header(const ModulePlan& m, std::uint32_t link) {
    std::array<std::uint8_t, 27> h{};
    put32(&h[0], link);
    h[4] = m.b;
    h[5] = m.ver[0];
    h[6] = m.ver[1];
    h[7] = static_cast<std::uint8_t>(m.id);
    h[8] = static_cast<std::uint8_t>(m.id >> 8);
    h[9] = m.sz;
    h[10] = m.method;
    put32(&h[11], m.dest);
    put32(&h[15], m.expanded);
    // An explicit `compressed` wins over the payload's size, which lets a test build a header that
    // disagrees with its payload.
    put32(&h[19], m.compressed.value_or(static_cast<std::uint32_t>(m.payload.size())));
    put32(&h[23], m.footprint);
    return h;
}

void put_control_block(std::vector<std::uint8_t>& image, std::uint32_t offset, std::uint32_t first_module) {
    std::array<std::uint8_t, 128> block{};
    const char* sig = "BDORIZ";
    for (int i = 0; i < 6; ++i) block[i] = static_cast<std::uint8_t>(sig[i]);
    put32(&block[119], first_module);
    put_at(image, offset, block.data(), block.size());
}

// Only the `link` argument is encoded; m.link is not consulted here, as make_rom has already
// resolved it.
void put_module(std::vector<std::uint8_t>& image, const ModulePlan& m, std::uint32_t link) {
    const auto header = encode_module_header(m, link);
    put_at(image, m.offset, header.data(), header.size());
    if (!m.payload.empty()) put_at(image, m.offset + header.size(), m.payload.data(), m.payload.size());
}

std::vector<std::uint8_t> make_rom(const RomPlan& plan) {
    std::vector<std::uint8_t> image(plan.size, plan.fill);
    for (std::size_t i = 0; i < plan.modules.size(); ++i) {
        const ModulePlan& m = plan.modules[i];
        // The chain follows the order of the vector, not of the offsets. In a 0x40000 byte image,
        // a next module at 0x1000 gives the link 0xFFFC1000.
        const std::uint32_t next = i + 1 < plan.modules.size() ? top_address(plan.size, plan.modules[i + 1].offset) : 0;
        put_module(image, m, m.link.value_or(next));
    }
    if (plan.control_block) {
        const std::uint32_t first =
            plan.first_module.value_or(plan.modules.empty() ? 0 : top_address(plan.size, plan.modules[0].offset));
        put_control_block(image, *plan.control_block, first);
    }
    return image;
}

std::vector<std::uint8_t> expected_replacement(const std::vector<std::uint8_t>& rom, std::uint32_t pos,
                                               std::uint32_t expanded, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out = rom;
    // Taken from the image as it was, since the space a module may fill does not change with its
    // payload.
    const std::uint32_t footprint = u32_at(rom, pos + 23);
    // The sum is made in std::size_t so that a large footprint does not wrap at 32 bits on a
    // 64-bit build.
    if (payload.size() > footprint || std::size_t{pos} + 27 + footprint > rom.size())
        throw std::logic_error("expected_replacement: payload does not fit");
    out[pos + 10] = 5;
    put32(&out[pos + 15], expanded);
    put32(&out[pos + 19], static_cast<std::uint32_t>(payload.size()));
    std::size_t at = pos + 27;
    for (std::uint8_t b : payload) out[at++] = b;
    // Clears what the old payload leaves behind: with a footprint of 0x100 and a payload of 0x80
    // bytes, the last 0x80 become 0xFF.
    for (std::size_t i = payload.size(); i < footprint; ++i) out[at++] = 0xFF;
    return out;
}

std::string first_difference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected) {
    char text[96];
    // Sizes are compared first, so the loop below can index both images with one bound.
    if (actual.size() != expected.size()) {
        std::snprintf(text, sizeof text, "size %zu instead of %zu", actual.size(), expected.size());
        return text;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            std::snprintf(text, sizeof text, "first difference at 0x%zX: 0x%02X instead of 0x%02X", i, actual[i],
                          expected[i]);
            return text;
        }
    }
    return {};
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& image, std::size_t pos) {
    if (pos + 4 > image.size()) throw std::out_of_range("u32_at past the end");
    std::uint32_t v = 0;
    // Goes from the highest byte down, so each shift makes room for the next lower one: 00 10 FC
    // FF reads as 0xFFFC1000.
    for (int i = 3; i >= 0; --i) v = (v << 8) | image[pos + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace zozo::test
