#!/bin/bash
# Pictures of each kick style at four moments of its cycle (the start and after each quarter),
# the side view and the view from above, as the console's --preview draws them: each preview is
# put into a page that stops its animation at the moment, headless Chromium takes the picture, and
# ImageMagick stacks a style's four moments into OUTDIR/STYLE.png.
#   bash scripts/kick-screenshots.sh [KICKPOSE [OUTDIR]]   (defaults: build/native/kickpose, docs/kicks)
set -euo pipefail
cd "$(dirname "$0")/.."
kickpose=${1:-build/native/kickpose}
out=${2:-docs/kicks}
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  echo "kick-screenshots: Chromium is needed (apt-get install chromium)" >&2
  exit 1
fi
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
w=40  # frames a cycle: quarters of 10 frames
for kick in flutter modified frog dolphin; do
  extra=()
  [ "$kick" = flutter ] && extra=(--knee 25 --ankle 15)
  "$kickpose" --dry-run --kick "$kick" "${extra[@]}" --frames-per-cycle $w --cycles 1 \
    --preview "$work/$kick.svg" >/dev/null
  for q in 0 1 2 3; do
    frame=$((q * w / 4))
    {
      echo '<!DOCTYPE html><html><body style="margin:0;background:#fff">'
      sed 1d "$work/$kick.svg"
      echo "<script>const s = document.querySelector('svg'); s.pauseAnimations();"
      echo "s.setCurrentTime($frame / 30);</script></body></html>"
    } >"$work/$kick-$q.html"
    "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1060,390 \
      --screenshot="$work/$kick-$q.png" "file://$work/$kick-$q.html" >/dev/null 2>&1
  done
  convert "$work/$kick-0.png" "$work/$kick-1.png" "$work/$kick-2.png" "$work/$kick-3.png" -append \
    -resize 60% -colors 32 -strip "$out/$kick.png"
done
echo "kick-screenshots: ${out}/{flutter,modified,frog,dolphin}.png"
