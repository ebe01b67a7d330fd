#!/usr/bin/env bash
# Builds the release files into dist/, named by the project version that
# CMakeLists.txt sets:
#   zozo_<version>-1_<arch>.deb             the Debian package
#   zozo-<version>-linux-<machine>.tar.gz   a static zozo with the manual, the
#                                           completion, README and licence
#   zozo-<version>-windows-x86_64.zip       zozo.exe (stripped), README.txt
#                                           and LICENSE.txt with CR LF
#   zozo-web-<version>.tar.gz               the page as static files, each
#                                           also gzip-compressed
#   SHA256SUMS
# Builds what it needs, or takes builds already made:
#   ZOZO_BUILD        a configured native build folder (default build-package)
#   ZOZO_WINDOWS_EXE  a zozo.exe built by the cross compiler (default: that of
#                     scripts/build-windows.sh)
#   ZOZO_WEB_BUILD    a folder holding the built page (default: that of
#                     scripts/build-web.sh)
# The archives are reproducible: every file time is the last commit's
# (or SOURCE_DATE_EPOCH's).
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

bash scripts/install-deps.sh package

build=${ZOZO_BUILD:-build-package}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZOZO_WERROR=ON -DZOZO_TESTS=OFF
fi
cmake --build "$build" -j"$(nproc)" --target zozo zozo_static
version=$(<"$build/version.txt")

if [[ -z ${ZOZO_WINDOWS_EXE:-} ]]; then
  bash scripts/build-windows.sh
  ZOZO_WINDOWS_EXE="build-windows/zozo.exe"
fi
if [[ -z ${ZOZO_WEB_BUILD:-} ]]; then
  bash scripts/build-web.sh
  ZOZO_WEB_BUILD="build-web"
fi

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf dist
mkdir dist

# Sets every time below a folder to SOURCE_DATE_EPOCH.
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }
# A reproducible .tar.gz of folder $2 (inside $1) as file $3.
targz() {
  stamp "$1/$2"
  tar -C "$1" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu -cf - "$2" | gzip -9n >"$3"
}

# --- The Debian package -----------------------------------------------------
arch=$(dpkg --print-architecture)
deb_version=$version-1
root=$work/debian/zozo
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
# Stripped as Debian's own packages are: symbols, comments and notes out.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/zozo"
doc=$root/usr/share/doc/zozo
gzip -9n "$root/usr/share/man/man1/zozo.1"
gzip -9n "$doc/README.md"
# The licence goes into Debian's copyright file.
{
  echo "zozo $version, by The ZOZO developers, is released under the MIT (Expat)"
  echo "licence:"
  echo
  cat LICENSE
} >"$doc/copyright"
rm "$doc/LICENSE"
{
  echo "zozo ($deb_version) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- The ZOZO developers <zozo@packages.invalid>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.Debian.gz"

mkdir -p "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/zozo" <<'EOF'
# Not uploaded to Debian: the first version closes no bug report.
zozo: initial-upload-closes-no-bugs
# The wording of the help pages, which scripts and users know, is kept.
zozo: spelling-error-in-binary "allows to" "allows one to" [usr/bin/zozo]
EOF

# Depends: the packages of the shared libraries the binary links.
mkdir -p "$root/DEBIAN"
depends=$(cd "$work" && printf 'Source: zozo\n\nPackage: zozo\nArchitecture: any\n' >debian/control &&
          dpkg-shlibdeps -O debian/zozo/usr/bin/zozo | sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<EOF
Package: zozo
Version: $deb_version
Architecture: $arch
Maintainer: The ZOZO developers <zozo@packages.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: utils
Priority: optional
Description: patch system BIOS ROM images: boot logo, VGA BIOS, usercode
 zozo reads a system BIOS ROM image, finds the control block and module
 chain a BIOS of this family keeps in it, and writes a new image of the
 same length with one part replaced, added or removed: the boot logo
 (from a BMP or PNG picture, or blanked for a dark boot), the VGA BIOS, or
 usercode such as option ROMs and boot loaders. It also lists what an image
 holds and takes its parts out again.
 .
 The input image is never changed. Every new image is read back and checked
 before it is renamed into place, so a failed run leaves nothing behind.
EOF
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
stamp "$root"
deb=dist/zozo_${deb_version}_$arch.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

# --- The static Linux archive -------------------------------------------------
linux=zozo-$version-linux-$(uname -m)
cmake --install "$build" --prefix "$work/$linux" >/dev/null
strip -o "$work/$linux/bin/zozo" "$build/zozo_static"
targz "$work" "$linux" "dist/$linux.tar.gz"

# --- The Windows archive ------------------------------------------------------
windows=zozo-$version-windows-x86_64
mkdir "$work/$windows"
x86_64-w64-mingw32-strip -o "$work/$windows/zozo.exe" "$ZOZO_WINDOWS_EXE"
sed 's/\r*$/\r/' README.md >"$work/$windows/README.txt"
sed 's/\r*$/\r/' LICENSE >"$work/$windows/LICENSE.txt"
stamp "$work/$windows"
(cd "$work" && TZ=UTC zip -X -9 -q -r - "$windows") >"dist/$windows.zip"

# --- The page -------------------------------------------------------------
web=zozo-web-$version
mkdir "$work/$web"
find "$ZOZO_WEB_BUILD" -maxdepth 1 -type f ! -name '*.gz' -exec cp {} "$work/$web/" \;
chmod 0644 "$work/$web"/*
for page_file in "$work/$web"/*; do gzip -9nk "$page_file"; done
cp LICENSE "$work/$web/"
targz "$work" "$web" "dist/$web.tar.gz"

(cd dist && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
echo "Built into dist/:"
stat -c '  %n (%s bytes)' dist/*
