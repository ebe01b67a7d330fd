#!/usr/bin/env bash
# DARK on large images, side by side with a durable copy of the same file
# (dd conv=fsync: the output of a run is synced before it is renamed):
#   ff.rom  16 MiB of 0xFF with the control block near its end and the logo
#           module at 1 MiB: the search reads nearly the whole image;
#   b.rom   the same layout in a sea of "B" bytes: every byte before the
#           control block starts a candidate signature.
# Goal: ff.rom at most 1.5x the copy, b.rom at most 2x.
# Usage: bench/rom_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target zozo zozo_unchecked >/dev/null
zozo="$(cd "$build" && pwd)/zozo"
unchecked="$(cd "$build" && pwd)/zozo_unchecked"
[[ -x $zozo && -x $unchecked ]] || { echo "no zozo and zozo_unchecked binaries in $build" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys
size = 16 * 1024 * 1024
logo, control = 0x100000, size - 0x10000
def top(offset):  # the image mapped at the top of the 4 GiB space
    return (offset - size) & 0xFFFFFFFF
for name, fill in (("ff.rom", 0xFF), ("b.rom", ord("B"))):
    image = bytearray([fill]) * size
    # Link 0, B, Ver, Id "L" module, Sz, C = 5, Dest, Expanded, Compress, FootPr.
    image[logo:logo + 27] = struct.pack("<IB2sHBBIIII", 0, 1, b"10", 0x4C00, 1, 5, 0, 0x25812, 0x100, 0x10000)
    block = bytearray(128)
    block[0:6] = b"BDORIZ"
    block[119:123] = struct.pack("<I", top(logo))
    image[control:control + 128] = block
    open(f"{sys.argv[1]}/{name}", "wb").write(image)
PY

for image in ff.rom b.rom; do
  "$zozo" DARK "$work/$image" "$work/out.rom" -s ||
    { echo "DARK fails on $image" >&2; exit 1; }
  cmp -s <(head -c 1048576 "$work/$image") <(head -c 1048576 "$work/out.rom") ||
    { echo "DARK output of $image differs before the module" >&2; exit 1; }
done

cd "$work"
ratios=()
checks=()
for image in ff.rom b.rom; do
  # zozo_unchecked is the same tool without the check of the written image.
  hyperfine --warmup 3 --min-runs 40 -N --export-json "$work/$image.json" \
    "$zozo DARK $work/$image $work/out.rom -s" \
    "dd if=$work/$image of=$work/copy.rom bs=1M conv=fsync status=none" \
    "$unchecked DARK $work/$image $work/out2.rom -s"
  read -r ratio check < <(python3 - "$work/$image.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(f"{r[0]['mean'] / r[1]['mean']:.2f} {100 * (r[0]['mean'] / r[2]['mean'] - 1):.1f}")
PY
)
  ratios+=("$ratio")
  checks+=("$check")
done
echo "DARK / dd conv=fsync, 16 MiB of 0xFF: ${ratios[0]}x (goal: at most 1.5x); the check of the written image: +${checks[0]}%"
echo "DARK / dd conv=fsync, 16 MiB of 'B':  ${ratios[1]}x (goal: at most 2x); the check of the written image: +${checks[1]}%"
echo "(goal for the check: at most +10%)"
