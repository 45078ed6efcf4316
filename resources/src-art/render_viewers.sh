#!/usr/bin/env bash
# Renders the picture viewer's and the video player's pictures from the SVG
# sources in viewers/ into the theme folders (run after editing a source;
# the PNGs are committed). Icons come in three looks: light for the normal
# state, white for hot and pushed, grey when disabled.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$here/viewers
theme=$here/../themes/default
tint() { sed "s/COLOR/$2/g" "$src/$1.svg" | rsvg-convert -w "$3" -h "$3" -o "$4"; }
mkdir -p "$theme/imageview" "$theme/SysBtn"
for name in close prev next normal magnify reduce rotate max restore save; do
  tint "iv_$name" '#E6E8EB' 24 "$theme/imageview/$name.png"
  tint "iv_$name" '#FFFFFF' 24 "$theme/imageview/${name}_hot.png"
  tint "iv_$name" '#6B6F76' 24 "$theme/imageview/${name}_disabled.png"
done
rsvg-convert "$src/iv_win_bg.svg" -o "$theme/imageview/win_bg.png"
# The player's pause button (while it plays) and play button (while it
# does not) in their normal, hot and pushed looks.
for name in pause play; do
  file=$(printf '%s' "${name:0:1}" | tr a-z A-Z)${name:1}48
  tint "vp_$name" '#FFFFFF' 48 "$theme/SysBtn/${file}1.png"
  tint "vp_$name" '#BFD8FA' 48 "$theme/SysBtn/${file}2.png"
  tint "vp_$name" '#8FB8F0' 48 "$theme/SysBtn/${file}3.png"
done
for name in stop back forward saveas min max restore close; do
  tint "vp_$name" '#E6E8EB' 24 "$theme/SysBtn/vp_$name.png"
  tint "vp_$name" '#FFFFFF' 24 "$theme/SysBtn/vp_${name}_hot.png"
done
rsvg-convert "$src/vp_progress.svg" -o "$theme/SysBtn/progress.png"
