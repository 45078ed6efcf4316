#!/usr/bin/env bash
# Renders the pictures of the agent tools (presence icons, the to-do
# badge for many items) from the SVG sources here into the theme (run after
# editing a source; the PNGs are committed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
theme=$here/../themes/default
mkdir -p "$theme/online" "$theme/SysBtn"
for name in on_line on_busy on_away on_offline; do
  rsvg-convert "$here/$name.svg" -o "$theme/online/$name.png"
done
rsvg-convert "$here/tip2.svg" -o "$theme/SysBtn/tip2.png"
