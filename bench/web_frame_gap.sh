#!/usr/bin/env bash
# The page's longest frame gap while the worker compresses, on a 6 times
# slowed CPU (chromium's CPU throttling): the browser test of the page run
# with a limit of 50 ms. Run it on an otherwise idle machine; it prints the
# figure (the test's diagnostic line) and fails when a gap is over 50 ms.
#
# usage: bench/web_frame_gap.sh   (builds build-web/ and build/ when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ -f build-web/zozo.wasm ]] || bash scripts/build-web.sh >/dev/null
if [[ ! -f build/CMakeCache.txt ]]; then cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build build -j"$(nproc)" --target zozo >/dev/null
export ZOZO_NATIVE_BUILD="$PWD/build" ZOZO_FRAME_GAP_LIMIT_MS=50
(cd tests/web && npm ci --no-audit --no-fund >/dev/null)
cd tests/web
node --no-experimental-fetch --test --test-name-pattern 'frames go on while the worker compresses' e2e.test.mjs |
  grep -E '^ *# (longest frame gap|pass |fail )'
