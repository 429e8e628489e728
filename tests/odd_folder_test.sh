#!/usr/bin/env bash
# A copy of the source tree built from a folder whose path holds a space and a quote and is longer
# than 80 characters, with each generator a user may take:
#  - Ninja: the console program; a second build then has nothing to do (Ninja's reader of the
#    compilers' dependency files ends a path at a quote, so each build rebuilt everything), and a
#    changed header rebuilds only what includes it; installed into a prefix with a space and a quote
#    and removed again with the README's line;
#  - Makefiles (as distribution build tools call CMake): the console program, and the npm install of
#    the motion file's test where npm is installed (its folder is made by its own first step);
#  - the Windows resources with MinGW-w64's windres, where it is installed (windres hands its include
#    folders to a shell that splits them at a quote).
# Nothing may be written outside the build folders.
#
#   odd_folder_test.sh SOURCE-DIR
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
odd="$tmp/a b'c"
top="$odd/kickpose checkout's long name"
while [ ${#top} -lt 80 ]; do top+=x; done
mkdir -p "$top"
tar -C "$src" --exclude=./build --exclude=./out --exclude=./dist --exclude=./.git -cf - . | tar -C "$top" -xf -
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-8}
cd "$top"
log="$tmp/log"
quiet() { "$@" >"$log" 2>&1 || { cat "$log"; fail "$*"; }; }

quiet cmake -G Ninja -S . -B build/ninja -DBUILD_TESTING=OFF -DKICKPOSE_WERROR=ON
quiet cmake --build build/ninja
[ -x build/ninja/kickpose ] || fail "Ninja built no console program"
again=$(ninja -C build/ninja -n)
case "$again" in *"no work to do"*) ;; *) fail "a second Ninja build would run again:"$'\n'"$again" ;; esac
touch text/utf8.h
steps=$(ninja -C build/ninja -n | grep -c '^\[' || true)
total=$(ninja -C build/ninja -t commands | wc -l)
[ "$steps" -gt 0 ] && [ "$steps" -lt "$total" ] ||
  fail "after text/utf8.h changed Ninja would run $steps of the $total steps"
echo "Ninja: built, nothing to do again, $steps of $total steps after a header changed"
quiet cmake --build build/ninja

# Installed into a prefix whose name holds a space and a quote, and removed again with the README's
# line.
prefix="$tmp/pre fix's"
quiet cmake --install build/ninja --prefix "$prefix"
uninstall=$(grep -m1 '^xargs .*install_manifest.txt$' README.md) || fail "README.md gives no uninstall line"
(eval "${uninstall//build\/native/build/ninja}") >"$log" 2>&1 || { cat "$log"; fail "the README's uninstall failed"; }
[ -z "$(find "$prefix" -type f)" ] || fail "the README's uninstall left: $(find "$prefix" -type f)"
rm -rf "$prefix"
echo "installed, and removed with the README's line: $uninstall"

quiet cmake -G "Unix Makefiles" -S . -B build/make -DBUILD_TESTING=ON -DKICKPOSE_WERROR=ON
quiet cmake --build build/make --target kickpose
[ -x build/make/kickpose ] || fail "Makefiles built no console program"
if command -v npm >/dev/null; then
  quiet cmake --build build/make --target bvh_three
  [ -f build/make/tests/bvh/npm/node_modules/three/package.json ] || fail "npm installed no three.js"
  echo "Makefiles: built, and installed three.js"
else
  echo "Makefiles: built (npm is not installed)"
fi

if command -v i686-w64-mingw32-windres >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null; then
  quiet cmake -G Ninja -S . -B build/mingw --toolchain cmake/mingw-i686.cmake -DBUILD_TESTING=OFF
  quiet cmake --build build/mingw --target app/KICKPOSE.res.obj app/version.res.obj
  echo "windres: the resources compiled"
else
  echo "windres: MinGW-w64 is not installed"
fi

extra=$(ls -A "$tmp" | grep -v -x -e "$(basename "$odd")" -e log || true)
[ -z "$extra" ] || fail "written beside the checkout's folder: $extra"
[ "$(ls -A "$odd")" = "$(basename "$top")" ] || fail "written beside the checkout: $(ls -A "$odd")"
