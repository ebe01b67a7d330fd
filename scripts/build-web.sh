#!/usr/bin/env bash
# Builds the browser page into build-web/: index.html, app.js, style.css and
# the core compiled to WebAssembly, zozo.wasm with its ES module loader zozo.js.
# Installs Debian's emscripten first when it is missing.
# Usage: scripts/build-web.sh [output directory]
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build-web}
out=${out%/}

bash scripts/install-deps.sh web-build

# Debian's emscripten runs its JavaScript tools with the system node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The binding and the layers beneath the operations: every layer of src/ but
# the command line's (src/cli) and the system's (src/platform), and
# lodepng (third_party/) for the logo layer's PNG pictures.
sources=(
  web/entry.cpp
  src/core/byte_io.cpp
  src/core/image_reader.cpp
  src/lh5/block_coder.cpp
  src/lh5/compress.cpp
  src/lh5/decoder.cpp
  src/lh5/encoder.cpp
  src/lh5/huffman.cpp
  src/logo/blank_logo.cpp
  src/logo/bmp.cpp
  src/logo/bmp_reader.cpp
  src/logo/colour.cpp
  src/logo/fit.cpp
  src/logo/pgx.cpp
  src/logo/picture.cpp
  src/logo/picture_convert.cpp
  src/logo/png_reader.cpp
  src/logo/png_writer.cpp
  src/logo/preview.cpp
  src/logo/screen.cpp
  third_party/lodepng/lodepng.cpp
  src/rom/chain.cpp
  src/rom/control_block.cpp
  src/rom/headers.cpp
  src/rom/lookup.cpp
  src/rom/payload.cpp
  src/rom/replace.cpp
  src/usercode/add.cpp
  src/usercode/area.cpp
  src/usercode/remove.cpp
  src/ops/check.cpp
  src/ops/extract.cpp
  src/ops/failures.cpp
  src/ops/functions.cpp
  src/ops/json.cpp
  src/ops/options.cpp
  src/ops/owner_map.cpp
  src/ops/read.cpp
  src/ops/replace.cpp
  src/ops/staging.cpp
  src/ops/text.cpp
  src/ops/user.cpp
  src/ops/user_take.cpp
  src/ops/verify.cpp
  src/ops/verify_chain.cpp
  src/ops/verify_removal.cpp
  src/ops/verify_usercode.cpp
)

obj="$out.obj"
rm -rf "$obj"
mkdir -p "$obj" "$out"

# The headers CMake makes or finds for the other builds: the version (from
# project() in CMakeLists.txt, as CMake writes it) and nlohmann-json
# (Debian's nlohmann-json3-dev), whose folder alone goes on the include path,
# so that no other header of the system reaches the wasm build.
version=$(sed -nE 's/^project\(zozo VERSION ([0-9]+)\.([0-9]+)\.([0-9]+).*/\1 \2 \3/p' CMakeLists.txt)
read -r major minor patch <<<"$version"
[[ -n ${patch:-} ]] || { echo "build-web: no version in CMakeLists.txt" >&2; exit 1; }
[[ -f /usr/include/nlohmann/json.hpp ]] || { echo "build-web: nlohmann/json.hpp is missing (nlohmann-json3-dev)" >&2; exit 1; }
mkdir -p "$obj/generated" "$obj/json-include"
ln -s /usr/include/nlohmann "$obj/json-include/nlohmann"
cat >"$obj/generated/zozo_version.hpp" <<EOF
#pragma once
// Written by scripts/build-web.sh from the project version.
namespace zozo {
inline constexpr int version_major = $major;
inline constexpr int version_minor = $minor;
inline constexpr int version_patch = $patch;
inline constexpr const char* version_text = "$major.$minor.$patch";
}  // namespace zozo
EOF

cxxflags=(-std=c++20 -O3 -Wall -Wextra -Wpedantic -Werror -fexceptions -Isrc -Ithird_party/lodepng
          -I"$obj/generated" -isystem "$obj/json-include"
          -DLODEPNG_NO_COMPILE_DISK -DLODEPNG_NO_COMPILE_ANCILLARY_CHUNKS -DLODEPNG_NO_COMPILE_ERROR_TEXT)
# MODULARIZE + EXPORT_ES6: zozo.js exports a factory that resolves to the core.
# Web and worker only: node loads the same file by passing the wasm bytes in
# (wasmBinary), which avoids the CommonJS globals the node variant would use.
# The core works on byte buffers and needs no file system.
ldflags=(-O3 -fexceptions --bind
         -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createZozo
         -sENVIRONMENT=web,worker -sFILESYSTEM=0
         -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=2GB)

# Objects go beside the output, not into the served directory. Their names keep the source's directory so that equal file names cannot clash.
objects=()
for src in "${sources[@]}"; do
  objects+=("$obj/$(echo "${src%.cpp}" | tr / _).o")
done

# As many compiles at a time as there are cores; a failed one leaves a mark.
jobs_max=$(nproc)
for i in "${!sources[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs_max )); do wait -n || true; done
  { em++ "${cxxflags[@]}" -c "${sources[$i]}" -o "${objects[$i]}" || touch "$obj/failed"; } &
done
wait
if [[ -e "$obj/failed" ]]; then
  echo "build-web: compilation failed" >&2
  exit 1
fi

em++ "${ldflags[@]}" "${objects[@]}" -o "$out/zozo.js"

cp web/index.html web/app.js web/style.css "$out/"
# The page's worker and the modules it shares with the page, the service
# worker that keeps them for offline use, and the sample ROM the page offers.
cp web/session.js web/core-client.js web/worker.js web/store.js web/sw.js web/zip.js "$out/"
cp examples/sample.rom "$out/"
echo "Built $out/: $(cd "$out" && ls index.html app.js style.css zozo.js zozo.wasm | tr '\n' ' ')"
