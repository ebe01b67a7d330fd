#!/usr/bin/env bash
# Builds the browser page and runs its tests: the wasm core against the native
# tool in node, the page script's helpers, and the page in headless chromium.
# Installs what is missing first (Debian packages; the exact npm packages of
# tests/web/package-lock.json). Exits non-zero on any failure.
# ZOZO_CHROMIUM names the browser when it is not chromium on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [[ -z "${ZOZO_CHROMIUM:-}" ]] && ! command -v chromium >/dev/null 2>&1; then missing+=(chromium); fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi

# The page and the wasm core.
bash scripts/build-web.sh

# The native tool the core is compared with.
bash scripts/install-deps.sh build
cmake -S . -B build-web-native -DCMAKE_BUILD_TYPE=Release -DZOZO_TESTS=OFF -DZOZO_WERROR=ON >/dev/null
cmake --build build-web-native -j"$(nproc)" --target zozo lh5_bench
export ZOZO_NATIVE_BUILD="$PWD/build-web-native"

(cd tests/web && npm ci --no-audit --no-fund)

# Generated code of this emscripten version must not meet node's own fetch().
cd tests/web
node --no-experimental-fetch --test core.test.mjs page.test.mjs e2e.test.mjs
