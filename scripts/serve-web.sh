#!/usr/bin/env bash
# Serves the page on 127.0.0.1 for a browser on this machine: the built page
# (build-web/, build it first with scripts/build-web.sh) or another folder
# holding it, such as the unpacked web archive. A file with a precompressed
# copy beside it (zozo.wasm.gz) is sent compressed when the browser accepts
# gzip.
# Usage: scripts/serve-web.sh [port] [folder]   (default 8765 and build-web;
#        port 0 takes any free port; the line printed names the address)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

port=${1:-8765}
folder=${2:-$repo/build-web}
if [[ ! -f $folder/index.html ]] || [[ ! -f $folder/zozo.wasm && ! -f $folder/zozo.wasm.gz ]]; then
  if [[ $# -ge 2 ]]; then
    echo "serve-web: $folder holds no built page (index.html, zozo.wasm)" >&2
  else
    echo "serve-web: build-web/ is not built; run scripts/build-web.sh first" >&2
  fi
  exit 1
fi
exec node "$repo/tests/web/static-server.mjs" "$folder" "$port"
