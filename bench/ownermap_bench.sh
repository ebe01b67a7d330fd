#!/usr/bin/env bash
# Every function on 64 MiB images built to be as costly as a layout can be
# for the owner map, the chain walk, the usercode walk and INFO's decoding,
# on one core, with the time and the peak memory of each run
# (/usr/bin/time -v):
#   chain.rom        2.48 million empty modules chained one behind another,
#                    then a logo and a VGA BIOS module;
#   footprints.rom   the same, each footprint reaching to the end of the
#                    image, so that every module covers every header after it;
#   bombs.rom        1.29 million modules whose 25-byte LH5 payloads each
#                    expand to 16 MiB, then the logo and the VGA BIOS;
#   descriptors.rom  a usercode area of 2 million descriptors whose modules
#                    all overlap each other, then the chain and its two modules;
#   blocks.rom       a logo module whose LH5 payload fills the image with 10
#                    million blocks of one code each (each block's code tables
#                    are read and made for one byte of data).
# INFO and the USER listing also run with --json, whose documents list
# every module and descriptor.
# Goal: every run within a few seconds, memory not growing beyond a few bytes
# per module or descriptor (the image itself is kept, 64 MiB).
# Usage: bench/ownermap_bench.sh [build-dir]   (default: build)
#        ZOZO=/path/to/zozo bench/ownermap_bench.sh   times another build;
#        each run is stopped after ZOZO_LIMIT seconds (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
limit=${ZOZO_LIMIT:-60}
if [[ -n ${ZOZO:-} ]]; then
  zozo=$(realpath "$ZOZO")
else
  cmake --build "$build" --target zozo >/dev/null
  zozo="$(cd "$build" && pwd)/zozo"
fi
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import os, struct, sys
out = sys.argv[1]
SIZE = 64 << 20
CONTROL = SIZE - 128

def top(offset):  # the image mapped at the top of the 4 GiB space
    return (offset - SIZE) & 0xFFFFFFFF

def header(link, kind, method, expanded, compress, footprint):
    # Link, B, Ver, Id, Sz, C, Dest, Expanded, Compress, FootPr
    return struct.pack("<IB2sHBBIIII", link, 1, b"10", kind, 1, method, 0, expanded, compress, footprint)

def control(first):
    block = bytearray(128)
    block[0:6] = b"BDORIZ"
    block[119:123] = struct.pack("<I", first)
    return bytes(block)

def bits(fields):
    text = "".join(format(v, "0%db" % n) for n, v in fields)
    text += "0" * (-len(text) % 8)
    return bytes(int(text[i:i + 8], 2) for i in range(0, len(text), 8))

def block(codes, symbol):
    # A block whose literal/length, code-length and distance codes each have
    # one symbol: a code takes no bits.
    return [(16, codes), (5, 0), (5, 0), (9, 0), (9, symbol), (4, 0), (4, 0)]

# 16 MiB of zero bytes: a literal, 65,535 matches of 256 bytes, one of 255.
bomb = struct.pack("<I", 16 << 20) + bits(block(1, 0) + block(65535, 509) + block(1, 508)) + b"\0"
assert len(bomb) == 25
# The blank logo, as DARK writes it.
blank = bytes.fromhex("125802000268406882D3FEF3F8CC2C6838CA8368968169D1C01CDDE6256A67B5EB40") + bytes(74) + \
    bytes.fromhex("0F8000")
vga_bios = bytearray(0x6000)
vga_bios[0:3] = b"\x55\xaa\x30"

def image(name, first, unit, count, make, area=None):
    img = bytearray(b"\xff") * SIZE
    if area:
        area(img)
    logo = CONTROL - 0x10000
    vga = logo + 27 + 0x1000
    positions = [first + i * unit for i in range(count)]
    parts = [make(p, top(positions[i + 1]) if i + 1 < count else top(logo)) for i, p in enumerate(positions)]
    blob = b"".join(parts)
    img[first:first + len(blob)] = blob
    img[logo:logo + 27 + len(blank)] = header(top(vga), 0x4C00, 5, 153618, len(blank), 0x1000) + blank
    img[vga:vga + 27 + len(vga_bios)] = header(0, 0x5200, 0, len(vga_bios), len(vga_bios), 0x8000) + vga_bios
    img[CONTROL:CONTROL + 128] = control(top(positions[0] if count else logo))
    open(os.path.join(out, name), "wb").write(img)

modules = (CONTROL - 0x10000 - 0x100) // 27
image("chain.rom", 0x100, 27, modules, lambda p, link: header(link, 0x4300, 0, 0, 0, 0))
image("footprints.rom", 0x100, 27, modules,
      lambda p, link: header(link, 0x4300, 0, 0, 0, SIZE - p - 27))
image("bombs.rom", 0x100, 52, (CONTROL - 0x10000 - 0x100) // 52,
      lambda p, link: header(link, 0x4300, 5, 16 << 20, 25, 25) + bomb)

# The area: header at 0x100, 2,000,000 descriptors of modules all at the
# area's offset 16, 16 bytes each, then the end descriptor; the chain behind it.
def area(img):
    start, descriptors = 0x100, 2000000
    space = CONTROL - 0x20000 - start
    head = bytearray(struct.pack("<BBBB4s4sI", 0, 0, 0, 0, b"UHID", b"\xaa\xb7\xb6\xbb", space))
    head[1] = (-sum(head)) & 0xFF
    entry = bytearray(struct.pack("<BBBB4sIIBBBBIII", 0, 0, 0, 0, b"OVL1", 16, 16, 0, 5, 0, 1, 0x7C00, 0, 0))
    entry[1] = (-sum(entry)) & 0xFF
    end = bytearray(struct.pack("<BBBB4s24x", 0, 0, 0, 0, b"EOF\0"))
    end[1] = (-sum(end)) & 0xFF
    img[start:start + 16] = head
    low = start + space - 32 * (descriptors + 1)
    img[low:start + space] = bytes(end) + bytes(entry) * descriptors
image("descriptors.rom", CONTROL - 0x100, 27, 0, None, area)

# One payload of blocks of one literal each, two blocks in 13 bytes.
two = bits(block(1, 0) + block(1, 0))
pairs = (CONTROL - 0x20000) // len(two)
stream = struct.pack("<I", 2 * pairs) + two * pairs + b"\0"
img = bytearray(b"\xff") * SIZE
img[0x100:0x100 + 27 + len(stream)] = header(0, 0x4C00, 5, 2 * pairs, len(stream), len(stream)) + stream
img[CONTROL:CONTROL + 128] = control(top(0x100))
open(os.path.join(out, "blocks.rom"), "wb").write(img)
PY

# The inputs of LOGO, VGA and USER: the sample's logo, an option ROM header
# and some bytes, a free binary.
cp "$root/examples/logo.bmp" "$work/logo.bmp"
python3 - "$work" <<'PY'
import sys
vga = bytearray(0x8000)
vga[0:3] = b"\x55\xaa\x40"
for i in range(3, 0x4000):
    vga[i] = (i * 7 + i // 256) & 0xFF
open(f"{sys.argv[1]}/vga.bin", "wb").write(vga)
open(f"{sys.argv[1]}/module.bin", "wb").write(bytes(range(256)) * 4)
PY

cd "$work"
printf '%-16s %-10s %4s %8s %9s\n' image function exit seconds "peak MiB"
for rom in chain.rom footprints.rom bombs.rom descriptors.rom blocks.rom; do
  for run in "INFO $rom" "INFO $rom --json" "DARK $rom out.rom" "LOGO $rom logo.bmp out.rom -b" "VGA $rom vga.bin out.rom" \
             "USER $rom" "USER $rom --json" "USER $rom module.bin out.rom -etyp1" "GETLOGO $rom logo-out.bmp" \
             "GETVGA $rom vga-out.bin"; do
    read -r -a args <<<"$run"
    set +e
    taskset -c 0 /usr/bin/time -v -o time.txt timeout "$limit" "$zozo" "${args[@]}" -s >/dev/null 2>&1
    code=$?
    [[ $code == 124 ]] && code="stop"
    set -e
    seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' time.txt)
    peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' time.txt)
    function=${args[0]}
    if [[ ${args[-1]} == --json ]]; then
      function="$function json"
    elif [[ $function == USER && ${#args[@]} -gt 2 ]]; then
      function="USER add"
    fi
    printf '%-16s %-10s %4s %8s %9s\n' "$rom" "$function" "$code" "$seconds" "$peak"
    rm -f out.rom logo-out.bmp vga-out.bin
  done
done
