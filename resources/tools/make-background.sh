#!/usr/bin/env bash
# Draws the window's tiled background (a dark brushed-metal tile) and the program icon
# (a strobe disc). Deterministic: the noise is seeded. Run from anywhere; needs
# ImageMagick 6 (Debian's imagemagick package).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
IM=/usr/bin/convert

# 256 x 256 tile: horizontal brushing made of seeded noise smeared sideways, wrapped so
# that the tile repeats without seams.
$IM -size 256x256 -seed 4486 xc:gray50 -attenuate 2 +noise Gaussian \
    -virtual-pixel tile -motion-blur 0x24+0 -motion-blur 0x24+180 \
    -colorspace Gray -auto-level \
    +level-colors '#26282c','#3a3d43' \
    -depth 8 -strip "$here/qml/4486.png"

# 512 x 512 icon: a dark disc with alternating light and dark sectors (a strobe wheel)
# inside a green ring, the colour the tuner shows when a note is in tune.
sectors=""
for i in $(seq 0 2 35); do
  a0=$(( i * 10 )); a1=$(( a0 + 10 ))
  sectors="$sectors path 'M 256,256 L $(awk -v a=$a0 'BEGIN{printf "%.2f,%.2f", 256+200*cos(a*3.14159265/180), 256+200*sin(a*3.14159265/180)}') A 200,200 0 0,1 $(awk -v a=$a1 'BEGIN{printf "%.2f,%.2f", 256+200*cos(a*3.14159265/180), 256+200*sin(a*3.14159265/180)}') Z'"
done
$IM -size 512x512 xc:none \
    -fill '#1d1f22' -stroke '#3fbf5f' -strokewidth 20 -draw "circle 256,256 256,22" \
    -fill '#f2e6c8' -stroke none -draw "$sectors" \
    -fill '#1d1f22' -draw "circle 256,256 256,146" \
    -fill '#3fbf5f' -draw "circle 256,256 256,236" \
    -depth 8 -strip "$here/icon/vorabell.png"
