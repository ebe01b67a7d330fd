#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# the browser page's tests (scripts/test-web.sh), the Windows build's tests
# under wine (scripts/test-windows.sh), then the sanitizer suite and the
# bounded fuzz runs (scripts/reliability.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The browser page: the core as WebAssembly under node and the page in headless chromium.
bash scripts/test-web.sh

# The Windows build: its tests and the comparison with the Linux build under wine.
bash scripts/test-windows.sh

bash scripts/reliability.sh
