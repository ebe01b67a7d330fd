#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
# Usage: scripts/install-deps.sh [build|test|windows|windows-test|web-build|web|package|all]
#   test: the tools the tests use (lintian, groff and man for the manual page
#   and the packages among them); package: what scripts/package.sh needs
#   (dpkg-dev for dpkg-shlibdeps, zip, the two strip tools); windows: the
#   cross compiler for zozo.exe; windows-test: also wine, the GoogleTest
#   sources and the data files the tests read; web-build: emscripten for the
#   page; web: also node, npm and, unless ZOZO_CHROMIUM names another browser,
#   chromium for the page's tests; all: everything the whole test run needs,
#   installed at once.
set -euo pipefail

build_packages=(cmake g++ make nlohmann-json3-dev)
test_packages=(libgtest-dev liblodepng-dev python3-jsonschema lhasa netpbm imagemagick vgabios ipxe-qemu seabios jlha-utils libarchive-tools
               hyperfine time tmux clang libclang-rt-14-dev groff-base man-db lintian)
package_packages=(dpkg-dev zip binutils binutils-mingw-w64-x86-64)
windows_packages=(g++-mingw-w64-x86-64-posix)
windows_test_packages=(wine wine64 googletest vgabios ipxe-qemu seabios)
web_build_packages=(emscripten)
web_packages=(nodejs npm)
if [[ -z "${ZOZO_CHROMIUM:-}" ]]; then web_packages+=(chromium); fi

wanted=("${build_packages[@]}")
case "${1:-test}" in
  build) ;;
  test) wanted+=("${test_packages[@]}") ;;
  package) wanted+=("${package_packages[@]}") ;;
  windows) wanted+=("${windows_packages[@]}") ;;
  windows-test) wanted+=("${windows_packages[@]}" "${windows_test_packages[@]}") ;;
  web-build) wanted+=("${web_build_packages[@]}") ;;
  web) wanted+=("${web_build_packages[@]}" "${web_packages[@]}") ;;
  all) wanted+=("${test_packages[@]}" "${package_packages[@]}" "${windows_packages[@]}"
                "${windows_test_packages[@]}" "${web_build_packages[@]}" "${web_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [build|test|windows|windows-test|web-build|web|package|all]" >&2; exit 2 ;;
esac

# Packages whose command may come from elsewhere (a node build that carries
# its own npm, say): the command on PATH is enough.
declare -A command_of=([nodejs]=node [npm]=npm [chromium]=chromium [emscripten]=em++)

missing=()
for pkg in "${wanted[@]}"; do
  if [[ -n ${command_of[$pkg]:-} ]] && command -v "${command_of[$pkg]}" >/dev/null 2>&1; then continue; fi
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
