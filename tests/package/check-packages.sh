#!/usr/bin/env bash
# Checks the release files that scripts/package.sh wrote into dist/:
#   the Debian package: lintian, its control fields, its files against what
#     `cmake --install` puts into a scratch root, its zozo run on the sample;
#   the static Linux archive: its files against the same install, its zozo
#     statically linked and run on the sample;
#   the Windows zip: zozo.exe stripped and run under wine on the sample,
#     README.txt and LICENSE.txt with CR LF line ends;
#   the web archive: every file beside its gzip copy, then served by
#     scripts/serve-web.sh and loaded in chromium (web_archive.test.mjs).
# The native build given is the one the packages were made from; its zozo's
# results are those expected.
# Usage: check-packages.sh <dist folder> <native build folder>
#   ZOZO_WINEPREFIX  the wine prefix to use (default: that of
#                    scripts/test-windows.sh when it exists, else a new one)
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
build=$(realpath "$2")
version=$(<"$build/version.txt")
zozo=$build/zozo
sample=$repo/examples/sample.rom

# fail reports a fault; ok reports success of the checks since the last
# `begin` when none of them failed.
failures=0 since=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
begin() { since=$failures; }
ok() { ((failures == since)) && echo "ok: $*"; begin; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The files below a folder, relative to it, sorted.
files_below() { (cd "$1" && find . -type f -printf '%P\n' | LC_ALL=C sort); }

# What a zozo prints and the image it writes for INFO and DARK on the sample,
# in a folder of its own: "<exit code of INFO>\n<INFO's output>" and dark.rom.
sample_run() {  # <zozo command...> -- <folder>
    local -a cmd=()
    while [[ $1 != -- ]]; do cmd+=("$1"); shift; done
    local dir=$2
    mkdir -p "$dir"
    cp "$sample" "$dir/sample.rom"
    (cd "$dir" && { "${cmd[@]}" INFO sample.rom -n; echo "exit $?"; } >info.txt 2>&1
     "${cmd[@]}" DARK sample.rom dark.rom -n >/dev/null 2>&1 || echo "DARK failed" >>info.txt)
}
sample_run "$zozo" -- "$scratch/expected"
# The Windows build prints the same text but for line ends of the console.
normalised() { tr -d '\r' <"$1"; }
same_sample_results() {  # <what> <folder>
    begin
    if ! cmp -s <(normalised "$scratch/expected/info.txt") <(normalised "$2/info.txt"); then
        fail "$1: INFO on the sample differs: $(diff <(normalised "$scratch/expected/info.txt") <(normalised "$2/info.txt") | head -5)"
    elif ! cmp -s "$scratch/expected/dark.rom" "$2/dark.rom"; then
        fail "$1: DARK on the sample wrote another image"
    else
        ok "$1: INFO and DARK on the sample as the build's zozo"
    fi
}

begin
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the files"
ok "SHA256SUMS matches the files"

# What `cmake --install` puts into a root, the reference of both Linux packages.
DESTDIR=$scratch/install cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"
install=$scratch/install/usr

# --- The Debian package -----------------------------------------------------
deb=$dist/zozo_${version}-1_$(dpkg --print-architecture).deb
if [[ ! -f $deb ]]; then
    fail "no $deb"
else
    begin
    lintian_out=$(lintian --fail-on error --display-info "$deb" 2>&1)
    lintian_status=$?
    lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out")
    if ((lintian_status == 0)); then
        ok "lintian reports no error${lintian_out:+ (other tags: $(grep -c '^[WIP]:' <<<"$lintian_out"))}"
    else
        fail "lintian: $lintian_out"
    fi
    [[ -z $lintian_out ]] || sed 's/^/  lintian: /' <<<"$lintian_out"

    control=$(dpkg-deb -f "$deb")
    field() { sed -n "s/^$1: //p" <<<"$control"; }
    [[ $(field Package) == zozo && $(field Version) == "$version-1" && $(field Section) == utils ]] ||
        fail "control: Package, Version or Section: $(field Package) $(field Version) $(field Section)"
    # Every library the binary needs comes from a package that Depends names.
    depends=$(field Depends)
    begin
    while read -r library; do
        path=$(ldd "$zozo" | awk -v lib="$library" '$1 == lib { print $3 }')
        owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null)
        owner=${owner%%:*}
        if [[ -z $owner || ", $depends" != *", $owner "* ]]; then
            fail "Depends ($depends) lacks the package of $library (${owner:-unknown})"
        fi
    done < <(readelf -d "$zozo" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    ok "control: Section utils, Depends $depends, a package for each library zozo needs"

    root=$scratch/deb
    begin
    dpkg-deb -x "$deb" "$root"
    # Each installed file is in the package as it is, gzip-compressed (the
    # manual page, the README) or, for the licence, as Debian's copyright
    # file; the binary is the same once both copies are stripped alike.
    declare -A accounted=()
    while read -r file; do
        src=$install/$file dst=$root/usr/$file
        if [[ $file == share/doc/zozo/LICENSE ]]; then
            accounted[share/doc/zozo/copyright]=1
            tail -n "$(wc -l <"$src")" "$root/usr/share/doc/zozo/copyright" | cmp -s - "$src" ||
                fail "deb: copyright does not end with the licence"
        elif [[ -f $dst.gz ]]; then
            accounted[$file.gz]=1
            cmp -s "$src" <(gzip -dc "$dst.gz") || fail "deb: usr/$file.gz is not usr/$file compressed"
        elif [[ -f $dst ]]; then
            accounted[$file]=1
            if [[ $file == bin/zozo ]]; then
                cp "$src" "$scratch/a" && cp "$dst" "$scratch/b"
                strip --remove-section=.comment --remove-section=.note --strip-unneeded "$scratch/a" "$scratch/b"
                cmp -s "$scratch/a" "$scratch/b" || fail "deb: usr/bin/zozo is not the build's zozo"
            else
                cmp -s "$src" "$dst" || fail "deb: usr/$file differs from the installed one"
            fi
        else
            fail "deb: usr/$file of the install is missing"
        fi
    done < <(files_below "$install")
    # Beyond those: only Debian's changelog and lintian overrides.
    while read -r file; do
        case $file in
            share/doc/zozo/changelog.Debian.gz | share/lintian/overrides/zozo) ;;
            *) [[ -n ${accounted[$file]:-} ]] || fail "deb: usr/$file is not installed by cmake --install" ;;
        esac
    done < <(files_below "$root/usr")
    ok "deb: the files of cmake --install, in Debian's form"

    [[ $(dpkg-deb -c "$deb" | awk '$2 != "root/root"' | wc -l) -eq 0 ]] || fail "deb: files not owned by root"
    [[ $("$root/usr/bin/zozo" --version) == "$("$zozo" --version)" ]] || fail "deb: zozo --version"
    manual=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/zozo.1.gz" 2>&1)
    grep -q '^NAME' <<<"$manual" && grep -q 'zozo - patch system BIOS ROM images' <<<"$manual" ||
        fail "deb: man -l of the manual page: $(head -3 <<<"$manual")"
    ok "deb: files owned by root, zozo --version and man -l of the unpacked package"
    sample_run "$root/usr/bin/zozo" -- "$scratch/deb-run"
    same_sample_results "deb" "$scratch/deb-run"
fi

# --- The static Linux archive ---------------------------------------------
linux=zozo-$version-linux-$(uname -m)
if [[ ! -f $dist/$linux.tar.gz ]]; then
    fail "no $linux.tar.gz"
else
    begin
    tar -C "$scratch" -xzf "$dist/$linux.tar.gz"
    unpacked=$scratch/$linux
    [[ $(files_below "$unpacked") == "$(files_below "$install")" ]] ||
        fail "$linux.tar.gz: files differ from cmake --install: $(diff <(files_below "$install") <(files_below "$unpacked") | grep '^[<>]' | paste -sd' ')"
    while read -r file; do
        [[ $file == bin/zozo ]] && continue
        cmp -s "$install/$file" "$unpacked/$file" || fail "$linux.tar.gz: $file differs from the installed one"
    done < <(files_below "$install")
    if readelf -lW "$unpacked/bin/zozo" | grep -q 'INTERP' || readelf -d "$unpacked/bin/zozo" | grep -q NEEDED; then
        fail "$linux.tar.gz: bin/zozo is not statically linked"
    fi
    ok "$linux.tar.gz: the files of cmake --install, bin/zozo statically linked ($(stat -c %s "$unpacked/bin/zozo") bytes)"
    sample_run "$unpacked/bin/zozo" -- "$scratch/static-run"
    same_sample_results "static zozo" "$scratch/static-run"
fi

# --- The Windows zip ----------------------------------------------------------
windows=zozo-$version-windows-x86_64
if [[ ! -f $dist/$windows.zip ]]; then
    fail "no $windows.zip"
else
    begin
    mkdir "$scratch/zip"
    bsdtar -C "$scratch/zip" -xf "$dist/$windows.zip"
    unpacked=$scratch/zip/$windows
    [[ $(files_below "$scratch/zip" | paste -sd' ') == "$windows/LICENSE.txt $windows/README.txt $windows/zozo.exe" ]] ||
        fail "$windows.zip holds: $(files_below "$scratch/zip" | paste -sd' ')"
    for pair in README.txt:README.md LICENSE.txt:LICENSE; do
        text=$unpacked/${pair%%:*}
        lines=$(wc -l <"$text")
        [[ $(grep -c $'\r$' "$text") -eq $lines ]] && cmp -s <(tr -d '\r' <"$text") "$repo/${pair#*:}" ||
            fail "$windows.zip: ${pair%%:*} is not ${pair#*:} with CR LF line ends"
    done
    if x86_64-w64-mingw32-objdump -h "$unpacked/zozo.exe" | grep -q '\.debug' ||
       [[ -n $(x86_64-w64-mingw32-nm "$unpacked/zozo.exe" 2>/dev/null) ]]; then
        fail "$windows.zip: zozo.exe is not stripped"
    fi
    ok "$windows.zip: zozo.exe stripped ($(stat -c %s "$unpacked/zozo.exe") bytes), README.txt and LICENSE.txt with CR LF"
    if command -v wine >/dev/null; then
        prefix=${ZOZO_WINEPREFIX:-}
        [[ -z $prefix && -f $repo/build-windows-test/wineprefix/system.reg ]] && prefix=$repo/build-windows-test/wineprefix
        [[ -z $prefix ]] && prefix=$scratch/wineprefix
        export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
        [[ -f $WINEPREFIX/system.reg ]] || wineboot -i </dev/null >/dev/null 2>&1
        sample_run wine "$unpacked/zozo.exe" -- "$scratch/wine-run"
        same_sample_results "zozo.exe under wine" "$scratch/wine-run"
        begin
        [[ $(wine "$unpacked/zozo.exe" --version </dev/null 2>/dev/null | tr -d '\r') == "$("$zozo" --version)" ]] ||
            fail "zozo.exe --version"
        ok "zozo.exe --version under wine"
        wineserver -k 2>/dev/null || true
    else
        fail "wine is not installed"
    fi
fi

# --- The web archive ------------------------------------------------------------
web=zozo-web-$version
if [[ ! -f $dist/$web.tar.gz ]]; then
    fail "no $web.tar.gz"
else
    begin
    tar -C "$scratch" -xzf "$dist/$web.tar.gz"
    unpacked=$scratch/$web
    for page_file in index.html app.js style.css zozo.js zozo.wasm; do
        [[ -f $unpacked/$page_file ]] || fail "$web.tar.gz lacks $page_file"
    done
    while read -r file; do
        case $file in
            LICENSE) cmp -s "$unpacked/LICENSE" "$repo/LICENSE" || fail "$web.tar.gz: LICENSE differs" ;;
            *.gz) [[ -f $unpacked/${file%.gz} ]] || fail "$web.tar.gz: $file has no uncompressed file" ;;
            *) cmp -s "$unpacked/$file" <(gzip -dc "$unpacked/$file.gz" 2>/dev/null) ||
                   fail "$web.tar.gz: $file.gz missing or not $file compressed" ;;
        esac
    done < <(files_below "$unpacked")
    ok "$web.tar.gz: every page file with its gzip copy"
    if [[ ! -d $repo/tests/web/node_modules/puppeteer-core ]]; then
        (cd "$repo/tests/web" && npm ci --no-audit --no-fund >/dev/null) || fail "npm ci in tests/web"
    fi
    begin
    (cd "$repo/tests/package" &&
     ZOZO_WEB_ARCHIVE_ROOT=$unpacked ZOZO_NATIVE_BUILD=$build node --no-experimental-fetch --test web_archive.test.mjs) ||
        fail "the served web archive in chromium"
    ok "the web archive served by scripts/serve-web.sh and loaded in chromium"
fi

if ((failures)); then
    echo "package checks: $failures FAILED"
    exit 1
fi
echo "package checks: all passed"
