#!/usr/bin/env bash
# Writes a 32 x 32, 16-colour Windows icon (4 bits per pixel, the standard 16-colour palette, with a
# 1-bit transparency mask) from a text pixel map:   make-icon.sh PIXELMAP OUT.ico
#
# The pixel map has 32 lines of 32 characters, top row first; lines starting with '#' are comments.
# Each character is one pixel: '.' is transparent, and these letters pick the palette's colours:
#   K black      R maroon     G green      O olive      N navy       P purple     T teal     S silver
#   D grey       r red        g lime       y yellow     B blue       m fuchsia    A aqua     W white
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 PIXELMAP OUT.ico" >&2
  exit 2
fi
src=$1 out=$2
letters=KRGONPTSDrgyBmAW

rows=()
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '#'*) continue ;; esac
  rows+=("$line")
done <"$src"
if [ ${#rows[@]} -ne 32 ]; then
  echo "$src: ${#rows[@]} pixel rows, expected 32" >&2
  exit 1
fi

bytes=""  # printf escapes, in file order
u8() { bytes+=$(printf '\\x%02x' "$(($1 & 255))"); }
u16le() { u8 "$1"; u8 "$(($1 >> 8))"; }
u32le() { u16le "$(($1 & 65535))"; u16le "$(($1 >> 16))"; }

# Icon directory with one entry; the image follows at offset 6 + 16 = 22.
xor_size=$((32 * 16)) and_size=$((32 * 4))
image_size=$((40 + 16 * 4 + xor_size + and_size))
u16le 0; u16le 1; u16le 1
u8 32; u8 32; u8 16; u8 0; u16le 1; u16le 4; u32le "$image_size"; u32le 22

# Bitmap header: the height counts the colour bitmap and the mask together.
u32le 40; u32le 32; u32le 64; u16le 1; u16le 4; u32le 0; u32le $((xor_size + and_size))
u32le 0; u32le 0; u32le 16; u32le 0

# The standard 16-colour palette, as blue, green, red, 0.
for rgb in 000000 800000 008000 808000 000080 800080 008080 c0c0c0 \
           808080 ff0000 00ff00 ffff00 0000ff ff00ff 00ffff ffffff; do
  u8 $((16#${rgb:4:2})); u8 $((16#${rgb:2:2})); u8 $((16#${rgb:0:2})); u8 0
done

# Colour bitmap (two pixels a byte, high nibble first) and mask (1 = transparent), bottom row first.
colour="" mask=""
for ((y = 31; y >= 0; y--)); do
  row=${rows[y]}
  if [ ${#row} -ne 32 ]; then
    echo "$src: pixel row $((y + 1)) has ${#row} characters, expected 32" >&2
    exit 1
  fi
  bits=0
  for ((x = 0; x < 32; x++)); do
    c=${row:x:1}
    if [ "$c" = . ]; then
      index=0 bit=1
    else
      prefix=${letters%%"$c"*}
      if [ ${#prefix} -eq ${#letters} ]; then
        echo "$src: pixel row $((y + 1)), column $((x + 1)): unknown colour '$c'" >&2
        exit 1
      fi
      index=${#prefix} bit=0
    fi
    if ((x % 2 == 0)); then hi=$index; else colour+=$(printf '\\x%02x' $((hi << 4 | index))); fi
    bits=$((bits << 1 | bit))
    if ((x % 8 == 7)); then mask+=$(printf '\\x%02x' "$bits"); bits=0; fi
  done
done
bytes+=$colour$mask

tmp=$out.tmp.$$
printf '%b' "$bytes" >"$tmp"
mv -f "$tmp" "$out"
