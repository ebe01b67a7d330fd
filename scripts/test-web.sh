#!/usr/bin/env bash
# Builds the browser page and runs its tests: the wasm core against the native
# tool in node, the page script's helpers, and the page in headless chromium.
# Installs what is missing first (Debian packages; the exact npm packages of
# tests/web/package-lock.json). Exits non-zero on any failure.
# ZOZO_CHROMIUM names the browser when it is not chromium on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh web

# The page and the wasm core.
bash scripts/build-web.sh

# The native tool the core is compared with: ZOZO_NATIVE_BUILD's, else that
# of build/ when it is configured (scripts/test.sh has just built it), else
# one of its own.
if [[ -z "${ZOZO_NATIVE_BUILD:-}" ]]; then
  if [[ -f build/CMakeCache.txt ]]; then
    ZOZO_NATIVE_BUILD="$PWD/build"
  else
    cmake -S . -B build-web-native -DCMAKE_BUILD_TYPE=Release -DZOZO_TESTS=OFF -DZOZO_WERROR=ON >/dev/null
    ZOZO_NATIVE_BUILD="$PWD/build-web-native"
  fi
fi
cmake --build "$ZOZO_NATIVE_BUILD" -j"$(nproc)" --target zozo
export ZOZO_NATIVE_BUILD

(cd tests/web && npm ci --no-audit --no-fund)

# Generated code of this emscripten version must not meet node's own fetch().
cd tests/web
node --no-experimental-fetch --test core.test.mjs page.test.mjs e2e.test.mjs
