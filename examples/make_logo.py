#!/usr/bin/env python3
"""Writes examples/logo.bmp: a 320 x 120 boot logo in the 16 standard VGA
colours, as an uncompressed 4-bit BMP with a 40-byte information header.

Run from anywhere: python3 examples/make_logo.py [output.bmp]
"""

import math
import os
import struct
import sys

WIDTH, HEIGHT = 320, 120

# The 16 standard VGA colours as (red, green, blue); each index maps to itself.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xA8), (0x00, 0xA8, 0x00), (0x00, 0xA8, 0xA8),
    (0xA8, 0x00, 0x00), (0xA8, 0x00, 0xA8), (0xA8, 0x53, 0x00), (0xA8, 0xA8, 0xA8),
    (0x80, 0x80, 0x80), (0x00, 0x00, 0xFC), (0x00, 0xFC, 0x00), (0x00, 0xFC, 0xFC),
    (0xFC, 0x00, 0x00), (0xFC, 0x00, 0xFC), (0xFC, 0xFC, 0x00), (0xFC, 0xFC, 0xFC),
]
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)

# 5 x 7 glyphs, one string per row, '#' set.
GLYPHS = {
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "B": ["#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "],
    "I": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "1": ["  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
    " ": ["     "] * 7,
}


def draw_text(pixels, text, left, top, scale, colour, gap):
    x = left
    for ch in text:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        px, py = x + col * scale + dx, top + row * scale + dy
                        if 0 <= px < WIDTH and 0 <= py < HEIGHT:
                            pixels[py][px] = colour
        x += 5 * scale + gap


def text_width(text, scale, gap):
    return len(text) * 5 * scale + (len(text) - 1) * gap


def draw_emblem(pixels, cx, cy, radius):
    # Concentric rings, then a bright arc cut by a diagonal band: a chip-like disc.
    rings = [BLUE, LIGHT_BLUE, CYAN, LIGHT_CYAN, WHITE]
    for y in range(HEIGHT):
        for x in range(WIDTH):
            d = math.hypot(x - cx, y - cy)
            if d > radius:
                continue
            ring = min(int((radius - d) / (radius / len(rings))), len(rings) - 1)
            colour = rings[ring]
            if abs((x - cx) - (y - cy)) < 4 and d < radius - 3:
                colour = YELLOW
            pixels[y][x] = colour
    # A dark grey shadow to the lower right.
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if pixels[y][x] == BLACK and math.hypot(x - cx - 3, y - cy - 3) <= radius:
                pixels[y][x] = DARK_GREY


def build():
    pixels = [[BLACK] * WIDTH for _ in range(HEIGHT)]
    draw_emblem(pixels, 54, 56, 42)

    # The name in big letters with a shadow.
    left, top, scale, gap = 112, 10, 8, 8
    draw_text(pixels, "ZOZO", left + 3, top + 3, scale, RED, gap)
    draw_text(pixels, "ZOZO", left, top, scale, YELLOW, gap)
    name_width = text_width("ZOZO", scale, gap)

    # A bar of all the colours but black under the name.
    bar_top, bar_bottom = 76, 84
    colours = list(range(1, 16))
    for x in range(left, left + name_width):
        cell = (x - left) * len(colours) // name_width
        for y in range(bar_top, bar_bottom):
            pixels[y][x] = colours[cell]

    # A tagline in small letters.
    tag, tag_scale, tag_gap = "BIOS VER 1", 2, 3
    tag_left = left + (name_width - text_width(tag, tag_scale, tag_gap)) // 2
    draw_text(pixels, tag, tag_left, 92, tag_scale, GREY, tag_gap)

    # A thin frame line along the bottom.
    for x in range(8, WIDTH - 8):
        pixels[HEIGHT - 4][x] = LIGHT_BLUE
    return pixels


def encode(pixels):
    row_bytes = WIDTH // 2  # a multiple of 4: no row padding
    data = bytearray()
    for row in reversed(pixels):  # bottom row first
        for x in range(0, WIDTH, 2):
            data.append(row[x] << 4 | row[x + 1])
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    file_header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, row_bytes * HEIGHT, 2835, 2835, 16, 0)
    return file_header + info + palette + bytes(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "logo.bmp")
    with open(out, "wb") as f:
        f.write(encode(build()))


if __name__ == "__main__":
    main()
