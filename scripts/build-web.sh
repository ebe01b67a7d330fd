#!/usr/bin/env bash
# Builds the browser page into build-web/: index.html, app.js, style.css and
# the core compiled to WebAssembly, zozo.wasm with its ES module loader zozo.js.
# Installs Debian's emscripten first when em++ is missing.
# Usage: scripts/build-web.sh [output directory]
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build-web}
out=${out%/}

if ! command -v em++ >/dev/null 2>&1; then
  echo "Installing: emscripten"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y emscripten
fi

# Debian's emscripten runs its JavaScript tools with the system node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The core sources the entry point needs; each is compiled on its own.
sources=(web/entry.cpp src/lh5/*.cpp)

cxxflags=(-std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -fexceptions -Isrc)
# MODULARIZE + EXPORT_ES6: zozo.js exports a factory that resolves to the core.
# Web and worker only: node loads the same file by passing the wasm bytes in
# (wasmBinary), which avoids the CommonJS globals the node variant would use.
# The core works on byte buffers and needs no file system.
ldflags=(-O2 -fexceptions --bind
         -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createZozo
         -sENVIRONMENT=web,worker -sFILESYSTEM=0
         -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB)

obj="$out.obj"
rm -rf "$obj"
mkdir -p "$obj" "$out"

# Objects go beside the output, not into the served directory. Their names keep the source's directory so that equal file names cannot clash.
objects=()
for src in "${sources[@]}"; do
  objects+=("$obj/$(echo "${src%.cpp}" | tr / _).o")
done

pids=()
for i in "${!sources[@]}"; do
  em++ "${cxxflags[@]}" -c "${sources[$i]}" -o "${objects[$i]}" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if ((failed)); then
  echo "build-web: compilation failed" >&2
  exit 1
fi

em++ "${ldflags[@]}" "${objects[@]}" -o "$out/zozo.js"

cp web/index.html web/app.js web/style.css "$out/"
echo "Built $out/: $(cd "$out" && ls index.html app.js style.css zozo.js zozo.wasm | tr '\n' ' ')"
