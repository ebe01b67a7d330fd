#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
# Usage: scripts/install-deps.sh [build|test]
set -euo pipefail

build_packages=(cmake g++ make)
test_packages=(libgtest-dev lhasa netpbm imagemagick vgabios ipxe-qemu seabios jlha-utils libarchive-tools
               hyperfine tmux clang libclang-rt-14-dev)

wanted=("${build_packages[@]}")
if [[ "${1:-test}" == test ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
fi
