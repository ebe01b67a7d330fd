#!/bin/sh
# Compares the LH5 compressor with Debian's jlha (a Java -lh5- encoder) on two
# 16 MiB corpora: a cut of the /usr/bin binaries and decompressed man pages.
#
# usage: bench/lh5_compare.sh [BUILD_DIR]     (default: build-release, configured as Release)
#
# lh5_bench compresses in memory (best of 5); jlha is timed as a whole command
# (best of 3) minus its start-up, timed on a 1-byte file. MB = 1,000,000 bytes.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lh5_bench -j4 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

. "$root/bench/corpora.sh"
head -c 1 "$work/text.dat" >"$work/one.dat"

now_ns() { date +%s%N; }

# Best wall time in seconds of "jlha aqo5 OUT FILE" over three runs.
jlha_time() {
    best=
    for _ in 1 2 3; do
        rm -f "$work/out.lzh"
        start=$(now_ns)
        jlha aqo5 "$work/out.lzh" "$1" >/dev/null 2>&1
        end=$(now_ns)
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }'
}

printf '%-6s %10s | %12s %8s %8s | %12s %8s %8s | %7s\n' \
    corpus bytes lh5_bytes ratio MB/s jlha_bytes ratio MB/s speedup

have_jlha=yes
command -v jlha >/dev/null 2>&1 || have_jlha=no
if [ "$have_jlha" = yes ]; then
    startup=$(jlha_time "$work/one.dat")
fi

for f in bin text; do
    set -- $("$build/lh5_bench" "$work/$f.dat")
    ours_bytes=$3
    ours_speed=$4
    if [ "$have_jlha" = yes ]; then
        total=$(jlha_time "$work/$f.dat")
        jlha_bytes=$(wc -c <"$work/out.lzh")
        awk -v n="$f" -v size="$size" -v ob="$ours_bytes" -v os="$ours_speed" \
            -v jb="$jlha_bytes" -v total="$total" -v start="$startup" 'BEGIN {
                net = total - start
                js = size / 1e6 / net
                printf "%-6s %10d | %12d %8.4f %8.2f | %12d %8.4f %8.2f | %6.2fx\n",
                    n, size, ob, ob / size, os, jb, jb / size, js, os / js
            }'
    else
        awk -v n="$f" -v size="$size" -v ob="$ours_bytes" -v os="$ours_speed" 'BEGIN {
                printf "%-6s %10d | %12d %8.4f %8.2f | %12s %8s %8s | %7s\n",
                    n, size, ob, ob / size, os, "-", "-", "-", "-"
            }'
    fi
done
if [ "$have_jlha" = yes ]; then
    echo "jlha start-up (1-byte file): ${startup} s, subtracted; jlha bytes are whole archives"
else
    echo "jlha not found: install jlha-utils for the comparison"
fi
