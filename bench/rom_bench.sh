#!/usr/bin/env bash
# DARK on large images, side by side with a durable copy of the same file
# (dd conv=fsync: the output of a run is synced before it is renamed):
#   ff.rom  16 MiB of 0xFF with the control block near its end and the logo
#           module at 1 MiB: the search reads nearly the whole image;
#   b.rom   the same layout in a sea of "B" bytes: every byte before the
#           control block starts a candidate signature;
#   rnd.rom the same layout in random bytes, where no 64 KiB block is one
#           repeated byte: the tool keeps every block it read for the check
#           of the written image (for information).
# Goal: ff.rom at most 1.5x the copy, b.rom at most 2x.
# Usage: bench/rom_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target zozo zozo_unchecked >/dev/null
zozo="$(cd "$build" && pwd)/zozo"
unchecked="$(cd "$build" && pwd)/zozo_unchecked"
[[ -x $zozo && -x $unchecked ]] || { echo "no zozo and zozo_unchecked binaries in $build" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys
size = 16 * 1024 * 1024
logo, control = 0x100000, size - 0x10000
def top(offset):  # the image mapped at the top of the 4 GiB space
    return (offset - size) & 0xFFFFFFFF
import random
for name, fill in (("ff.rom", 0xFF), ("b.rom", ord("B")), ("rnd.rom", None)):
    if fill is None:
        image = bytearray(random.Random(5).randbytes(size)).replace(b"BDORIZ", b"BDORIX")
    else:
        image = bytearray([fill]) * size
    # Link 0, B, Ver, Id "L" module, Sz, C = 5, Dest, Expanded, Compress, FootPr.
    image[logo:logo + 27] = struct.pack("<IB2sHBBIIII", 0, 1, b"10", 0x4C00, 1, 5, 0, 0x25812, 0x100, 0x10000)
    block = bytearray(128)
    block[0:6] = b"BDORIZ"
    block[119:123] = struct.pack("<I", top(logo))
    image[control:control + 128] = block
    open(f"{sys.argv[1]}/{name}", "wb").write(image)
PY

for image in ff.rom b.rom rnd.rom; do
  "$zozo" DARK "$work/$image" "$work/out.rom" -s ||
    { echo "DARK fails on $image" >&2; exit 1; }
  cmp -s <(head -c 1048576 "$work/$image") <(head -c 1048576 "$work/out.rom") ||
    { echo "DARK output of $image differs before the module" >&2; exit 1; }
done

# The three commands run in turn, in a rotating order, for many rounds, so
# that the machine's drift (other load, the disk's state) falls on all of
# them alike; the figures are medians.
cd "$work"
python3 - "$zozo" "$unchecked" "$work" <<'PY'
import statistics, subprocess, sys, time
zozo, unchecked, work = sys.argv[1:4]
rounds = 120
for image, goal in (("ff.rom", "1.5x"), ("b.rom", "2x"), ("rnd.rom", None)):
    commands = {
        "zozo": [zozo, "DARK", f"{work}/{image}", f"{work}/out.rom", "-s"],
        "dd": ["dd", f"if={work}/{image}", f"of={work}/copy.rom", "bs=1M", "conv=fsync", "status=none"],
        "unchecked": [unchecked, "DARK", f"{work}/{image}", f"{work}/out2.rom", "-s"],
    }
    times = {name: [] for name in commands}
    names = list(commands)
    for r in range(rounds + 3):
        for name in names[r % 3:] + names[:r % 3]:
            start = time.perf_counter()
            subprocess.run(commands[name], check=True)
            if r >= 3:  # the first rounds warm up
                times[name].append(time.perf_counter() - start)
    median = {name: statistics.median(t) for name, t in times.items()}
    what = {"ff.rom": "0xFF  ", "b.rom": "'B'   ", "rnd.rom": "random"}[image]
    aim = f"goal: at most {goal}" if goal else "for information"
    print(f"DARK / dd conv=fsync, 16 MiB of {what}: {median['zozo'] / median['dd']:.2f}x ({aim}); "
          f"the check of the written image: {100 * (median['zozo'] / median['unchecked'] - 1):+.1f}% "
          f"({1000 * median['zozo']:.1f} ms, dd {1000 * median['dd']:.1f} ms, unchecked {1000 * median['unchecked']:.1f} ms)")
print("(goal for the check: at most +10%)")
PY
