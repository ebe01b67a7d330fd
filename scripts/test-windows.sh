#!/usr/bin/env bash
# Builds zozo.exe and the test programs with the mingw-w64 cross compiler and
# runs them through wine with ctest, then compares zozo.exe with the Linux
# build on the same inputs (scripts/compare-windows.sh). Wine keeps its
# prefix in the build folder, never in the user's home.
#
# The Linux zozo compared with is $ZOZO_LINUX_BINARY, else build/zozo (brought
# up to date) when scripts/test.sh has configured build/, else one built here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows-test
build=build-windows-test
mkdir -p "$build/wineprefix"
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
# No menu entries or file types in the user's home; no Mono or Gecko wanted.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"

# One wine server for the whole run (each program starts faster), stopped at
# the end. The prefix is made once; wine's background services start here,
# with no pipe of ctest's, which they would otherwise hold open.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wineboot -i </dev/null >/dev/null 2>&1
else
  wineboot </dev/null >/dev/null 2>&1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

linux_zozo=${ZOZO_LINUX_BINARY:-}
if [[ -z $linux_zozo ]]; then
  if [[ -f build/CMakeCache.txt ]]; then
    cmake --build build -j"$(nproc)" --target zozo
    linux_zozo=build/zozo
  else
    cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON -DZOZO_TESTS=OFF
    cmake --build "$build/linux" -j"$(nproc)" --target zozo
    linux_zozo=$build/linux/zozo
  fi
fi
bash scripts/compare-windows.sh "$linux_zozo" "$build/zozo.exe"
