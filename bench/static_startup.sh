#!/usr/bin/env bash
# Start-up of the statically linked zozo of the Linux release archive against
# the dynamically linked one of the Debian package, both stripped, on the
# sample ROM: --version (start and end alone), INFO and DARK.
# Usage: bench/static_startup.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target zozo zozo_static >/dev/null
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/dynamic" "$build/zozo"
strip -o "$work/static" "$build/zozo_static"
cp examples/sample.rom "$work/"
cd "$work"
for run in "--version" "INFO sample.rom -n" "DARK sample.rom dark.rom -n"; do
  hyperfine -N --warmup 20 --runs 300 "./dynamic $run" "./static $run"
done
