#!/usr/bin/env bash
# Builds zozo.exe for 64-bit Windows with Debian's mingw-w64 cross compiler,
# warnings as errors, the runtime linked in: build-windows/zozo.exe needs no
# DLL beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON -DZOZO_TESTS=OFF
cmake --build build-windows -j"$(nproc)" --target zozo
echo "Built build-windows/zozo.exe"
