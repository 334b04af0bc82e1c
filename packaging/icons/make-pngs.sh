#!/usr/bin/env bash
# Renders the icon's PNG sizes from lanjing.svg (needs rsvg-convert from librsvg2-bin). Run it
# after changing the SVG and commit the PNGs with it.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
  mkdir -p "$size"
  rsvg-convert -w "$size" -h "$size" lanjing.svg -o "$size/lanjing.png"
done
