#!/bin/sh
# Compares the LH5 compressor of the browser page's WebAssembly core, run by
# node, with the native build on the two 16 MiB corpora of lh5_compare.sh (a
# cut of the /usr/bin binaries, decompressed man pages). Both compress in
# memory, best of 5; the payloads must be the same size. Prints the speeds
# and their ratio, and exits 1 when the core runs at less than 0.7 of the
# native speed on either corpus.
#
# usage: bench/lh5_web_compare.sh [BUILD_DIR [WEB_BUILD_DIR]]
#        (defaults: build-release, configured as Release; build-web)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
web=${2:-$root/build-web}
goal=0.70

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target lh5_bench -j4 >/dev/null
bash "$root/scripts/build-web.sh" "$web" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

. "$root/bench/corpora.sh"

printf '%-6s %10s | %12s %8s | %12s %8s | %6s\n' corpus bytes native_bytes MB/s wasm_bytes MB/s ratio
status=0
for f in bin text; do
    set -- $("$build/lh5_bench" -r 5 "$work/$f.dat")
    native_bytes=$3
    native_speed=$4
    set -- $(node --no-experimental-fetch "$root/bench/lh5_web_bench.mjs" "$web" 5 "$work/$f.dat")
    wasm_bytes=$3
    wasm_speed=$4
    awk -v n="$f" -v size="$size" -v nb="$native_bytes" -v ns="$native_speed" -v wb="$wasm_bytes" -v ws="$wasm_speed" \
        'BEGIN { printf "%-6s %10d | %12d %8.2f | %12d %8.2f | %6.2f\n", n, size, nb, ns, wb, ws, ws / ns }'
    if [ "$native_bytes" -ne "$wasm_bytes" ]; then
        echo "$f: the payloads differ in size" >&2
        status=1
    fi
    if ! awk -v ws="$wasm_speed" -v ns="$native_speed" -v goal="$goal" 'BEGIN { exit !(ws / ns >= goal) }'; then
        echo "$f: the WebAssembly core runs at less than $goal of the native speed" >&2
        status=1
    fi
done
exit $status
