#!/usr/bin/env bash
# Builds the tool and runs it on the bundled sample ROM.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DZOZO_TESTS=OFF >/dev/null
cmake --build build-demo -j"$(nproc)" --target zozo >/dev/null
mkdir -p demo
echo "== DARK: blank logo for a true dark boot =="
./build-demo/zozo DARK examples/sample.rom demo/dark.rom -v
echo
echo "== LOGO: the bundled 16-colour BMP as the boot logo of the blanked image =="
./build-demo/zozo LOGO demo/dark.rom examples/logo.bmp demo/logo.rom -v -b
echo
echo "== USER: usercode modules of the sample ROM =="
./build-demo/zozo USER examples/sample.rom -n
echo
echo "== INFO: the map of the new image, every module checked =="
./build-demo/zozo INFO demo/logo.rom -n
echo
echo "== GETLOGO: the logo back out as a BMP, with the switches that put it back =="
./build-demo/zozo GETLOGO demo/logo.rom demo/logo.bmp -n
echo
echo "Patched images are in demo/. To see the logo in this terminal first:"
echo "  ./build-demo/zozo LOGO examples/sample.rom examples/logo.bmp demo/logo.rom -ld"
