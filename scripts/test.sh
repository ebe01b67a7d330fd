#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# the browser page's tests (scripts/test-web.sh), the Windows build's tests
# under wine (scripts/test-windows.sh), the release files made from those
# builds and their checks (scripts/package.sh, tests/package/check-packages.sh),
# then the sanitizer suite and the bounded fuzz runs (scripts/reliability.sh).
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

# The Debian package and the release archives, made from the three builds
# above, then checked: lintian, their files against cmake --install, their
# programs run natively, under wine and in chromium.
ZOZO_BUILD=build ZOZO_WINDOWS_EXE=build-windows-test/zozo.exe ZOZO_WEB_BUILD=build-web bash scripts/package.sh
bash tests/package/check-packages.sh dist build

bash scripts/reliability.sh
