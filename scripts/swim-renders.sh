#!/bin/bash
# Pictures of each ready-made swim at eight moments of its cycle (every eighth), from the diver's
# right (the top row) and from above (the bottom row), rendered in Blender from the motion file by
# scripts/bvh_moments.py; ImageMagick puts each swim's sixteen pictures into OUTDIR/NAME.png.
#   bash scripts/swim-renders.sh [KICKPOSE [OUTDIR]]   (defaults: build/native/kickpose, docs/swims)
set -euo pipefail
cd "$(dirname "$0")/.."
kickpose=${1:-build/native/kickpose}
out=${2:-docs/swims}
command -v blender >/dev/null || { echo "swim-renders: Blender is needed" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for swim in cruising modified frog dolphin; do
  "$kickpose" --swim "$swim" --cycles 2 --bvh "$work/$swim.pz2" >/dev/null
  # the frames per cycle the swim sets: two cycles last 2 W + 1 frames
  length=$("$kickpose" --swim "$swim" --cycles 2 --dry-run | sed -n 's/^length: \([0-9]*\) frames$/\1/p')
  w=$(((length - 1) / 2))
  blender -b --factory-startup --python-exit-code 1 --python scripts/bvh_moments.py -- \
    "$work/$swim.bvh" "$w" "$w" "$work/$swim" >/dev/null
  convert "$work/$swim"-side-{0..7}.png +append "$work/$swim-side.png"
  convert "$work/$swim"-top-{0..7}.png +append "$work/$swim-top.png"
  convert "$work/$swim-side.png" "$work/$swim-top.png" -append -resize 50% -colors 64 -strip \
    "$out/$swim.png"
done
echo "swim-renders: ${out}/{cruising,modified,frog,dolphin}.png"
