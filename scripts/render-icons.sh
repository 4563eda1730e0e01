#!/usr/bin/env bash
# Draws the icon's PNG sizes from packaging/icons/zozavado.svg (kept in the
# repository, so that a build needs no SVG renderer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh" librsvg2-bin
cd "$root/packaging/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" zozavado.svg -o "zozavado-$size.png"
done
