#!/usr/bin/env bash
# Draws the glint that lies over every LED of the panel: a soft white highlight,
# opaque at the top and fading out downwards, on a transparent ground.
# Deterministic; run from anywhere; needs ImageMagick 6 (Debian's imagemagick).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
IM=/usr/bin/convert

# 96 x 48: a white ellipse whose alpha falls off from top to bottom, slightly blurred.
$IM -size 96x48 xc:none \
    \( -size 96x48 gradient:white-black \) \
    \( -size 96x48 xc:black -fill white -draw "ellipse 48,20 42,18 0,360" -blur 0x2 \) \
    -delete 0 -compose multiply -composite \
    -background white -alpha shape \
    -channel A -evaluate multiply 0.85 +channel \
    -depth 8 -strip "$here/qml/led_glint.png"
