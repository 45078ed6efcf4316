#!/usr/bin/env bash
# Renders the pictures of the skins from the SVG sources here into the
# theme folders (run after editing a source; the PNGs are committed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
theme=$here/../themes/default
for name in down_ward up_ward is_view is_hide check_off check_on head_default btn_del qrcode_switch; do
  rsvg-convert "$here/$name.svg" -o "$theme/login/$name.png"
done
rsvg-convert -w 256 -h 256 "$here/orvanta.svg" -o "$theme/res/orvanta.png"
rsvg-convert -w 48 -h 48 "$here/orvanta.svg" -o "$theme/res/orvanta_48.png"
rsvg-convert -w 40 -h 40 "$here/orvanta.svg" -o "$theme/login/logo.png"
# The tray's second flashing frame: the program's icon, faded, so the
# flashing reads as a pulse rather than a blink to nothing.
convert "$theme/res/orvanta_48.png" -channel A -evaluate multiply 0.35 +channel "PNG32:$theme/res/tray_flash_48.png"
# The head picture of customers who have none of their own (a JPEG: it
# has no transparency, so the light circle stands on white).
mkdir -p "$theme/SysFile/Image"
rsvg-convert -w 96 -h 96 "$here/head_default.svg" | convert - -background white -flatten -quality 92 "$theme/SysFile/Image/default.jpg"
mkdir -p "$theme/SysBtn"
for name in Thumb2 h_line o_line1 o_line2 o_line3; do
  rsvg-convert "$here/$name.svg" -o "$theme/SysBtn/$name.png"
done
# The chat's media bubbles: the voice and video marks, and the frame over
# pictures (its corners take the chat's background colour).
for name in voice_left voice_right voice_play video_play video_loading image_frame; do
  rsvg-convert "$here/$name.svg" -o "$theme/session/$name.png"
done
