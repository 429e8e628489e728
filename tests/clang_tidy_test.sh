#!/bin/sh
# The core's sources (run from the top of the tree) pass the checks of .clang-tidy; prints the places
# that do not.  The tests and the Windows-only sources are left out: the compile commands are a
# native build's.  Usage: clang_tidy_test.sh CLANG-TIDY BUILD-DIR
set -eu
files=$(find swim posefile gltf thumbnail fileio pictures text naming console -name '*.cc' \
          ! -name '*_test.cc' ! -name '*-win32.cc' 2>/dev/null | sort)
files="$files app/makeposes.cc"
[ -n "$files" ] || { echo "no sources found under $(pwd)" >&2; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
# One clang-tidy a source, several at once; any finding fails it (WarningsAsErrors), and the output
# keeps only the findings, not the counts of the system headers' warnings it suppressed.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
# shellcheck disable=SC2086  # the names hold no blanks
printf '%s\n' $files | xargs -P "$jobs" -n 1 "$1" -p "$2" --quiet >"$out" 2>&1 || status=$?
grep -v '^[0-9]* warnings\? generated\.$' "$out" || true
[ "$status" -eq 0 ] || { echo "clang-tidy found the problems above" >&2; exit 1; }
echo "$(echo "$files" | wc -w) sources pass clang-tidy"
