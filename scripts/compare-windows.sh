#!/usr/bin/env bash
# Runs the Linux zozo and zozo.exe (through wine) on the same inputs and
# compares what each run leaves: the exit code, standard output and standard
# error byte for byte, and every file of the folder it ran in (names and
# bytes), so that outputs, replaced files and leftovers all count.
#
# Usage: scripts/compare-windows.sh <linux zozo> <zozo.exe>
# WINEPREFIX defaults to wineprefix/ beside zozo.exe, never the user's own.
set -euo pipefail

linux_zozo=$(realpath "$1")
windows_zozo=$(realpath "$2")
export WINEPREFIX=${WINEPREFIX:-$(dirname "$windows_zozo")/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d;mshtml=d}"
# Non-ASCII arguments and file names reach wine as UTF-8.
export LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs every run finds in its folder.
inputs="$work/inputs"
mkdir -p "$inputs"
cp "$root/examples/sample.rom" "$root/examples/logo.bmp" "$inputs/"
cp /usr/share/vgabios/vgabios.bin "$inputs/vga.bin"
# A 2 KiB option ROM: signature, size in 512-byte blocks, a far return,
# and a last byte that makes the byte sum zero.
{ printf '\x55\xaa\x04\xcb'; head -c 2043 /dev/zero; printf '\x32'; } > "$inputs/option.rom"
cp "$inputs/sample.rom" "$inputs/my bios.rom"
cp "$inputs/sample.rom" "$inputs/bïos €.rom"
cp "$inputs/logo.bmp" "$inputs/лого.bmp"
printf 'earlier image' > "$inputs/old.rom"
: > "$inputs/empty.bin"
head -c 65536 /dev/zero | tr '\0' '\377' > "$inputs/blank.rom"
mkdir "$inputs/folder"

# A name of 255 and one of 256 bytes: the longest a name part may have, and
# one too long.
name255=$(printf 'n%.0s' $(seq 255))
name256=${name255}m

# name | arguments, separated by ";" ({name255} and {name256} stand for the
# names above) | optional: "reason" where the reason of a file error is the
# system's own words, which differ between the systems (that line is then
# left out of the comparison), or "setup: COMMAND" run in the folder first
# (as root only: rows that need it are skipped otherwise)
cases=$(cat <<'EOF'
DARK                                | DARK;sample.rom;dark.rom
DARK verbose                        | DARK;sample.rom;dark.rom;-v
DARK silent                         | DARK;sample.rom;dark.rom;-s
DARK replacing an existing output   | DARK;sample.rom;old.rom
DARK names with spaces              | DARK;my bios.rom;my dark.rom
DARK non-ASCII names                | DARK;bïos €.rom;dunkel ü.rom
LOGO                                | LOGO;sample.rom;logo.bmp;logo.rom
LOGO custom palette                 | LOGO;sample.rom;logo.bmp;logo.rom;-lp
LOGO position                       | LOGO;sample.rom;logo.bmp;logo.rom;-lx100;-ly50
LOGO palette, position, verbose     | LOGO;sample.rom;logo.bmp;logo.rom;-lp;-lx8;-ly400;-v
LOGO preview without a terminal     | LOGO;sample.rom;logo.bmp;logo.rom;-ld
LOGO non-ASCII BMP name             | LOGO;sample.rom;лого.bmp;лого.rom;-n
VGA                                 | VGA;sample.rom;vga.bin;vga.rom
VGA verbose                         | VGA;sample.rom;vga.bin;vga.rom;-v;-n
USER list                           | USER;sample.rom
USER list verbose                   | USER;sample.rom;-v
USER add option ROM                 | USER;sample.rom;option.rom;user.rom;-idOPT
USER add boot loader, verbose       | USER;sample.rom;option.rom;user.rom;-etyp4;-idBOOT;-r12;-ltim3;-etim7;-la9000;-ent10;-v
USER add to a non-ASCII name        | USER;bïos €.rom;option.rom;ünser.rom;-s
help pages in batch mode            | -h;-b
version                             | --version
missing ROM file                    | DARK;missing.rom;out.rom                  | reason
missing non-ASCII ROM file          | DARK;fehlt ä.rom;out.rom                  | reason
ROM file is a folder                | DARK;folder;out.rom
output folder missing               | DARK;sample.rom;nodir/out.rom             | reason
output name of 255 bytes            | DARK;sample.rom;{name255}
output name part too long           | DARK;sample.rom;{name256}
syntax error: missing output        | DARK;sample.rom
syntax error: value after a blank   | LOGO;sample.rom;logo.bmp;out.rom;-lx;10
syntax error: unknown switch        | DARK;sample.rom;out.rom;-q
empty second input                  | VGA;sample.rom;empty.bin;out.rom
output is the input                 | DARK;sample.rom;./sample.rom
no logo in the ROM                  | DARK;blank.rom;out.rom
no usercode area                    | USER;blank.rom
invalid option ROM                  | USER;sample.rom;vga.bin;out.rom
output is a folder                  | DARK;sample.rom;folder
output is a work file               | LOGO;sample.rom;logo.bmp;DROVWORK.PGX
output is another function's work file | DARK;sample.rom;DROVWORK.PGX
GETVGA to a work file's name        | GETVGA;sample.rom;./DROVWORK.TMP
work file of another user           | DARK;sample.rom;dark.rom                  | setup: printf held > DROVWORK.TMP && chown 1234:1234 DROVWORK.TMP
INFO                                | INFO;sample.rom
INFO of a non-ASCII ROM name        | INFO;bïos €.rom;-n
INFO without a logo                 | INFO;blank.rom
GETLOGO                             | GETLOGO;sample.rom;got.bmp
GETLOGO to a non-ASCII name         | GETLOGO;sample.rom;лого 2.bmp;-s
GETVGA                              | GETVGA;sample.rom;got.bin
GETVGA over an existing output      | GETVGA;sample.rom;old.rom;-v
GETUSER                             | GETUSER;sample.rom;nic.bin;-idNIC1
GETUSER of an ID the area lacks     | GETUSER;sample.rom;nic.bin;-idNONE
GETUSER without -id                 | GETUSER;sample.rom;nic.bin
DELUSER, verbose                    | DELUSER;sample.rom;clean.rom;-idNIC1;-v
DELUSER past the only module        | DELUSER;sample.rom;clean.rom;-idNIC1;-at2
EXTRACT, verbose                    | EXTRACT;sample.rom;parts;-v
EXTRACT to a non-ASCII folder       | EXTRACT;bïos €.rom;teile ü;-s
EXTRACT into a folder that exists   | EXTRACT;sample.rom;folder
EXTRACT into a file that exists     | EXTRACT;sample.rom;old.rom
EXTRACT into a work file's name     | EXTRACT;sample.rom;DROVWORK.TMP
EXTRACT without a module chain      | EXTRACT;blank.rom;parts
EOF
)

passed=0
failed=0

skipped=0

# The reason line of every file error (the line before its error line) made
# alike, for rows whose reasons are each system's own words.
drop_reasons() {
  awk '{ line[NR] = $0 } END { for (i = 1; i <= NR; i++) print (line[i + 1] ~ /^ERROR: File I\/O error/ ? "<reason>" : line[i]) }' \
    "$1" > "$1.alike" && mv "$1.alike" "$1"
}

# Runs one side in a fresh copy of the inputs: run <folder> <program...> -- <args...>
run() {
  local dir=$1
  shift
  local program=()
  while [[ $1 != -- ]]; do program+=("$1"); shift; done
  shift
  cp -a "$inputs" "$dir/files"
  if [[ -n $setup ]]; then (cd "$dir/files" && eval "$setup"); fi
  set +e
  (cd "$dir/files" && "${program[@]}" "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr")
  echo $? > "$dir/exit"
  set -e
}

while IFS='|' read -r name arguments extra; do
  name=$(echo "$name" | sed 's/ *$//')
  arguments=$(echo "$arguments" | sed 's/^ *//; s/ *$//')
  extra=$(echo "$extra" | sed 's/^ *//; s/ *$//')
  [[ -z $name ]] && continue
  arguments=${arguments//\{name255\}/$name255}
  arguments=${arguments//\{name256\}/$name256}
  IFS=';' read -r -a args <<<"$arguments"
  setup=
  if [[ $extra == setup:* ]]; then
    setup=${extra#setup: }
    if [[ $(id -u) -ne 0 ]]; then
      echo "SKIP $name: needs root"
      skipped=$((skipped + 1))
      continue
    fi
  fi
  case_dir="$work/case"
  rm -rf "$case_dir"
  mkdir -p "$case_dir/linux" "$case_dir/windows"
  run "$case_dir/linux" "$linux_zozo" -- "${args[@]}"
  run "$case_dir/windows" wine "$windows_zozo" -- "${args[@]}"
  if [[ $extra == reason ]]; then
    drop_reasons "$case_dir/linux/stdout"
    drop_reasons "$case_dir/windows/stdout"
  fi
  problems=()
  for part in exit stdout stderr; do
    cmp -s "$case_dir/linux/$part" "$case_dir/windows/$part" || problems+=("$part")
  done
  diff -r "$case_dir/linux/files" "$case_dir/windows/files" >/dev/null || problems+=("files")
  if ((${#problems[@]})); then
    echo "FAIL $name: ${problems[*]} differ"
    for part in exit stdout stderr; do
      if [[ " ${problems[*]} " == *" $part "* ]]; then
        echo "  linux $part:";   head -c 600 "$case_dir/linux/$part" | od -c | head -8 | sed 's/^/    /'
        echo "  windows $part:"; head -c 600 "$case_dir/windows/$part" | od -c | head -8 | sed 's/^/    /'
      fi
    done
    if [[ " ${problems[*]} " == *" files "* ]]; then
      diff -r "$case_dir/linux/files" "$case_dir/windows/files" | head -5 | sed 's/^/  /' || true
    fi
    failed=$((failed + 1))
  else
    echo "PASS $name (exit $(cat "$case_dir/linux/exit"))"
    passed=$((passed + 1))
  fi
done <<<"$cases"

# zozo.exe on a console: wine's console on a pseudo-terminal, made by
# script(1). Its lines reach the console whole, as UTF-16, so that a
# non-ASCII name shows as it is (not one replacement character per byte),
# and a console that outlives the run gets no "Press any key to close this
# window".
console_row() {
  local name=$1 expect=$2 refuse=$3
  shift 3
  local dir="$work/console"
  rm -rf "$dir"
  cp -a "$inputs" "$dir"
  local command
  command=$(printf '%q ' wine "$windows_zozo" "$@")
  local screen
  # (The run's own exit code does not count here.)
  screen=$(cd "$dir" && { timeout 60 script -qec "$command" /dev/null </dev/null || true; } |
           sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d '\r')
  if [[ $screen == *"$expect"* && $screen != *"$refuse"* ]]; then
    echo "PASS console: $name"
    passed=$((passed + 1))
  else
    echo "FAIL console: $name"
    printf '%s\n' "$screen" | head -8 | sed 's/^/    /'
    failed=$((failed + 1))
  fi
}
if command -v script >/dev/null; then
  console_row "a non-ASCII name in an error" $'\nnosuch_\u00e9.rom\n' $'\ufffd' DARK nosuch_é.rom x.rom -n
  console_row "no key to close a console that stays" $'\nDone!' "close this window" DARK sample.rom dark.rom
else
  echo "SKIP console rows: script is not installed"
  skipped=$((skipped + 1))
fi

echo "compare-windows: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
