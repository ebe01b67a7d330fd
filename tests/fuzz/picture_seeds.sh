#!/usr/bin/env bash
# Adds to the fuzz_picture seeds pictures written by ImageMagick and netpbm
# from ImageMagick's built-in rose: (70 x 46): PNG of every colour type, and
# BMP of every kind. Without the tools it adds nothing.
#   tests/fuzz/picture_seeds.sh <seed dir>
set -euo pipefail
out=$1
mkdir -p "$out"
out=$(cd "$out" && pwd)
command -v convert >/dev/null || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

alpha=(-alpha set -channel A -fx 'i/w' +channel)
forms=(
  "png-rgb|convert rose: PNG24:f"
  "png-rgba|convert rose: ${alpha[*]} PNG32:f"
  "png-palette|convert rose: -colors 40 PNG8:f"
  "png-grey16|convert rose: -colorspace Gray -depth 16 -strip PNG:f"
  "png-interlaced|convert rose: -interlace PNG PNG24:f"
  "bmp-24|convert rose: -type TrueColor BMP3:f"
  "bmp-32-alpha|convert rose: ${alpha[*]} BMP:f"
  "bmp-565|convert rose: -define bmp:subtype=RGB565 BMP:f"
  "bmp-rle8|convert rose: -colors 100 -type Palette BMP3:f"
  "bmp-4|convert rose: -extent 72x46 -colors 16 -type Palette -depth 4 BMP3:f"
  "bmp-os2|convert rose: BMP2:f"
)
if command -v ppmtobmp >/dev/null && command -v pnmquant >/dev/null; then
  forms+=("netpbm-bmp-8|convert rose: r.ppm && pnmquant 100 r.ppm | ppmtobmp -bpp=8 > f"
          "netpbm-bmp-os2|convert rose: r.ppm && ppmtobmp -os2 -bpp=24 r.ppm > f")
fi
i=0
for form in "${forms[@]}"; do
  name=${form%%|*}
  # Option bytes: the custom palette, dithering and -fit in turn.
  flags=$(( i % 8 ))
  if bash -c "${form#*|}" 2>/dev/null; then
    { printf "\\x$(printf %02x "$flags")\\x00\\x00\\x00\\xff\\xff\\xff\\xff"; cat f; } > "$out/$name"
  fi
  i=$((i + 1))
done
