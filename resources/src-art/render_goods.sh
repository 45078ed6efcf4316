#!/usr/bin/env bash
# Renders the pictures of the goods and order skins from the SVG sources
# here into the theme folders (run after editing a source; the PNGs are
# committed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
theme=$here/../themes/default
mkdir -p "$theme/SysBtn" "$theme/SysFile/Image"
for name in ward_up ward_down; do
  rsvg-convert "$here/$name.svg" -o "$theme/SysBtn/$name.png"
done
rsvg-convert "$here/overdue.svg" -o "$theme/SysFile/Image/overdue.png"
