#!/usr/bin/env bash
# Builds everything with warnings as errors and runs the whole test suite,
# then the sanitizer suite and the bounded fuzz runs (scripts/reliability.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

bash scripts/reliability.sh
