#!/bin/sh
# Compares the LH5 decoder with Debian's lhasa on the two 16 MiB corpora of
# lh5_compare.sh: a cut of the /usr/bin binaries and decompressed man pages.
#
# usage: bench/lh5_decode_compare.sh [BUILD_DIR]   (default: build-release, configured as Release)
#
# Both decode the same stream: our payload of the corpus, which lzh_wrap puts
# into a level-0 archive for lhasa. lh5_bench --decode times our decoder in
# memory (best of 5); "lhasa t", which also checks the CRC and writes
# nothing, is timed as a whole command (best of 3) minus its start-up, timed
# on the archive of a 1-byte file. MB = 1,000,000 bytes of decoded output.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lh5_bench lzh_wrap -j4 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

. "$root/bench/corpora.sh"
head -c 1 "$work/text.dat" >"$work/one.dat"

now_ns() { date +%s%N; }

# Best wall time in seconds of "lhasa t ARCHIVE" over three runs; fails
# when lhasa does not report the member as tested.
lhasa_time() {
    best=
    for _ in 1 2 3; do
        start=$(now_ns)
        out=$(lhasa t "$1" 2>&1)
        end=$(now_ns)
        case $out in
        *"- Tested"*) ;;
        *)
            echo "lhasa t $1: $out" >&2
            exit 1
            ;;
        esac
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

printf '%-6s %10s %12s | %10s | %10s | %7s\n' corpus bytes lh5_bytes "ours MB/s" "lhasa MB/s" speedup

have_lhasa=yes
command -v lhasa >/dev/null 2>&1 || have_lhasa=no
if [ "$have_lhasa" = yes ]; then
    "$build/tests/lzh_wrap" "$work/one.dat" "$work/one.lzh"
    startup=$(lhasa_time "$work/one.lzh")
fi

for f in bin text; do
    set -- $("$build/lh5_bench" --decode "$work/$f.dat")
    ours_bytes=$3
    ours_speed=$4
    if [ "$have_lhasa" = yes ]; then
        "$build/tests/lzh_wrap" "$work/$f.dat" "$work/$f.lzh"
        total=$(lhasa_time "$work/$f.lzh")
        awk -v n="$f" -v size="$size" -v ob="$ours_bytes" -v os="$ours_speed" \
            -v total="$total" -v start="$startup" 'BEGIN {
                ls = size / 1e6 / (total - start)
                printf "%-6s %10d %12d | %10.1f | %10.1f | %6.2fx\n", n, size, ob, os, ls, os / ls
            }'
    else
        printf '%-6s %10d %12d | %10.1f | %10s | %7s\n' "$f" "$size" "$ours_bytes" "$ours_speed" - -
    fi
done
if [ "$have_lhasa" = yes ]; then
    echo "lhasa start-up (1-byte archive): ${startup} s, subtracted"
else
    echo "lhasa not found: install lhasa for the comparison"
fi
