#!/usr/bin/env bash
# Draws the module's artwork with ImageMagick: the side picture (bitmap 101,
# 93x302, 16 colours, run-length coded) and the window icon (icon 100, 16 and 32
# pixels). Both results are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A closed box seen from above, with a downward arrow on its lid: drawn at
# 256 pixels and scaled, so the edges stay smooth at every size.
box() {
    convert -size 256x256 xc:none \
        -fill '#f2b233' -stroke '#6b4300' -strokewidth 6 \
        -draw 'polygon 128,28 232,76 128,124 24,76' \
        -fill '#d98c1a' -draw 'polygon 24,76 128,124 128,236 24,188' \
        -fill '#b86f0c' -draw 'polygon 232,76 128,124 128,236 232,188' \
        -stroke none -fill '#1d5fa8' \
        -draw 'polygon 112,44 144,44 144,70 166,70 128,100 90,70 112,70' \
        "$1"
}

box "$tmp/box.png"

# Side picture: a deep blue gradient in flat bands and the box, and no words:
# every installer that keeps it shows it, whoever made the installer. Reduced to 16 colours without dithering so
# that rows hold long runs; bmp_rle8.py then run-length codes it (ImageMagick
# writes no compressed palette BMP).
convert -size 1x6 gradient:'#0d2a5c-#1c6bb0' -filter point -resize '93x302!' \
    \( "$tmp/box.png" -resize 64x64 \) -geometry +14+36 -composite \
    +dither -colors 16 -compress none -type Palette BMP3:"$tmp/side.bmp"
python3 bmp_rle8.py "$tmp/side.bmp" side.bmp

# Window icon: the box alone, 32 and 16 pixels with alpha.
convert "$tmp/box.png" \( -clone 0 -resize 32x32 \) \( -clone 0 -resize 16x16 \) -delete 0 ulksfx.ico
