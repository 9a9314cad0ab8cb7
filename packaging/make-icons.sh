#!/usr/bin/env bash
# Draws Revlane's icons with ImageMagick: the application icon (a lane that merges
# into a main line, white on an indigo tile) at 32, 128 and 256 (128@2x) pixels, and
# the tray image, whose indigo tile with a light rim stays readable on light and dark
# panels. The PNGs are committed; run this again after changing the drawing.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/icons"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The drawing on a 512-pixel canvas: a rounded tile, the main line, the lane that
# leaves and rejoins it, and three stops.
draw_app() {
  convert -size 512x512 xc:none \
    -fill '#4f46e5' -draw 'roundrectangle 16,16 496,496 112,112' \
    -fill none -stroke '#ffffff' -strokewidth 44 -draw 'line 184,112 184,400' \
    -draw "path 'M 184,176 C 184,256 328,224 328,304 L 328,336'" \
    -stroke none -fill '#ffffff' -draw 'circle 184,112 184,148' -draw 'circle 184,400 184,436' \
    -fill '#a5f3fc' -draw 'circle 328,352 328,392' \
    "$1"
}
draw_tray() {
  convert -size 512x512 xc:none \
    -fill '#e0e7ff' -draw 'roundrectangle 8,8 504,504 120,120' \
    -fill '#4f46e5' -draw 'roundrectangle 40,40 472,472 96,96' \
    -fill none -stroke '#ffffff' -strokewidth 60 -draw 'line 184,120 184,392' \
    -draw "path 'M 184,180 C 184,256 328,224 328,300 L 328,330'" \
    -stroke none -fill '#ffffff' -draw 'circle 184,120 184,164' -draw 'circle 184,392 184,436' \
    -draw 'circle 328,352 328,398' \
    "$1"
}

draw_app "$work/app.png"
draw_tray "$work/tray.png"
for size in 32 128; do
  convert "$work/app.png" -filter Lanczos -resize ${size}x${size} -strip "$out/${size}x${size}.png"
done
convert "$work/app.png" -filter Lanczos -resize 256x256 -strip "$out/128x128@2x.png"
convert "$work/tray.png" -filter Lanczos -resize 64x64 -strip "$out/tray.png"
