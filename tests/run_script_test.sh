#!/usr/bin/env bash
# scripts/run.sh as the README gives it, run in a copy of the source tree (its installer of missing
# packages left out): it builds in a folder of its own, build/run, writes the default set to
# out/swim.pz2, and leaves the tested build in build/native as it was.
#
#   run_script_test.sh SOURCE-DIR GOLDEN-DIR
set -euo pipefail
src=$1 golden=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tar -C "$src" --exclude=./build --exclude=./out --exclude=./dist --exclude=./.git -cf - . | tar -C "$tmp" -xf -
printf 'exit 0\n' >"$tmp/scripts/install-deps.sh"  # nothing is installed here
mkdir -p "$tmp/build/native"
printf 'BUILD_TESTING:BOOL=ON\n' >"$tmp/build/native/CMakeCache.txt"  # as the native preset leaves it
cp "$tmp/build/native/CMakeCache.txt" "$tmp/cache-before"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8} bash "$tmp/scripts/run.sh" >"$tmp/run.log" 2>&1 || {
  cat "$tmp/run.log"
  echo "FAIL: scripts/run.sh failed" >&2
  exit 1
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$tmp/build/run/kickpose" ] || fail "no program build/run/kickpose"
cmp "$tmp/build/native/CMakeCache.txt" "$tmp/cache-before" || fail "build/native was configured again"
[ "$(ls -A "$tmp/build/native")" = CMakeCache.txt ] || fail "build/native was written into: $(ls -A "$tmp/build/native")"
for f in swim.pz2 swim.rsr swim_lFin.pz2 swim_lFin.rsr swim_rFin.pz2 swim_rFin.rsr; do
  cmp "$tmp/out/$f" "$golden/default/$f" || fail "out/$f is not the default set's"
done
echo "scripts/run.sh built build/run/kickpose and wrote the default set; build/native untouched"
