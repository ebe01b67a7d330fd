#!/usr/bin/env bash
# Builds the tool and runs it on the bundled sample ROM.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZOZO_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target zozo >/dev/null
mkdir -p demo
echo "== DARK: blank logo =="
./build/zozo DARK examples/sample.rom demo/dark.rom -v
echo "== USER: usercode modules of the sample ROM =="
./build/zozo USER examples/sample.rom
