#!/usr/bin/env bash
# Serves the built page (build-web/) on 127.0.0.1 for a browser on this machine.
# Usage: scripts/serve-web.sh [port]   (default 8765; build first with scripts/build-web.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

port=${1:-8765}
if [[ ! -f build-web/index.html || ! -f build-web/zozo.wasm ]]; then
  echo "serve-web: build-web/ is not built; run scripts/build-web.sh first" >&2
  exit 1
fi
exec node tests/web/static-server.mjs build-web "$port"
