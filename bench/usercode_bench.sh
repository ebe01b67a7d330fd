#!/usr/bin/env bash
# Listing the usercode area of hostile images, side by side with cp of the
# same file:
#   u.rom     16 MiB of 'U' bytes (every byte starts a candidate signature);
#   uhid.rom  16 MiB of "UHID" (every fourth byte starts a full signature whose
#             header is then read and rejected);
# each followed by a valid, empty area. Goal: u.rom lists in at most 3x the
# time of cp; uhid.rom is shown for information.
# Usage: bench/usercode_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
zozo="$(cd "$build" && pwd)/zozo"
[[ -x $zozo ]] || { echo "no zozo binary in $build" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$((16 * 1024 * 1024))

# Header: Rev 0, Chk C4, Res2/Res3 0, "UHID", complement, Space 64. The end
# descriptor ("EOF\0", Chk 26) stands at Space - 32, behind 16 free bytes.
append_area() {
  printf '\x00\xC4\x00\x00UHID\xAA\xB7\xB6\xBB\x40\x00\x00\x00' >>"$1"
  head -c 16 /dev/zero | tr '\0' '\377' >>"$1"
  printf '\x00\x26\x00\x00EOF\x00' >>"$1"
  head -c 24 /dev/zero >>"$1"
}

head -c "$size" /dev/zero | tr '\0' 'U' >"$work/u.rom"
append_area "$work/u.rom"
# Four bytes first: a signature less than 4 bytes into the file is a file error.
printf '\xFF\xFF\xFF\xFF' >"$work/uhid.rom"
yes UHID | tr -d '\n' | head -c "$size" >>"$work/uhid.rom" || true
append_area "$work/uhid.rom"

for image in u.rom uhid.rom; do
  "$zozo" USER "$work/$image" -s | grep -q "Available usercode space: -16 bytes" ||
    { echo "$image does not list as expected" >&2; exit 1; }
done

cd "$work"
ratios=()
for image in u.rom uhid.rom; do
  hyperfine --warmup 3 --min-runs 20 -N --export-json "$work/$image.json" \
    "$zozo USER $work/$image -s" "cp $work/$image $work/copy.rom"
  ratios+=("$(python3 - "$work/$image.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
print(f"{r[0]['mean'] / r[1]['mean']:.2f}")
PY
)")
done
echo "USER listing / cp, 16 MiB of 'U':    ${ratios[0]}x (goal: at most 3x)"
echo "USER listing / cp, 16 MiB of \"UHID\": ${ratios[1]}x (for information)"
