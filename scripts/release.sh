#!/usr/bin/env bash
# Makes the release packages in dist/ from a clean clone:
#   kickpose-VERSION-win32.zip, kickpose-VERSION-win64.zip   the Windows program, README.txt, LICENSE.txt
#   kickpose-VERSION-Linux-x86_64.tar.gz                     the console program, its manual page, docs
#   kickpose_VERSION_amd64.deb                               the same as a Debian package
#   kickpose-VERSION-web.zip                                 the page: the site folder, tested in Chromium
#   SHA256SUMS
#
# Installs what is missing first (needs root for that), then builds and tests the presets native,
# mingw-i686 and mingw-x86_64 (the GUI test drives each kickpose.exe under Wine), packages each build
# with CPack and checks every package: the zips hold the very kickpose.exe that was tested, the Debian
# package passes lintian without errors and its program runs.  Exit code 0 when all of it passed.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
top=$(pwd)

fail() {
  echo "release: FAIL: $*" >&2
  exit 1
}
say() { echo "== $*"; }

bash scripts/install-deps.sh --windows
bash scripts/install-deps.sh --release

# As many build jobs and tests at once as the machine has processors, unless set already.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# The checksum of each kickpose.exe right after its tests ran: the zip must hold that file.
declare -A tested
for preset in native mingw-i686 mingw-x86_64; do
  say "build and test: $preset"
  cmake --workflow --preset "$preset"
  [ "$preset" = native ] || tested[$preset]=$(sha256sum <"build/$preset/kickpose.exe")
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/native/CMakeCache.txt)
[ -n "$version" ] || fail "no project version in build/native/CMakeCache.txt"

dist=$top/dist
scratch=$top/build/release
rm -rf "$dist" "$scratch"
mkdir -p "$dist" "$scratch"
trap 'rm -rf "$scratch"' EXIT

for preset in native mingw-i686 mingw-x86_64; do
  say "package: $preset"
  (cd "build/$preset" && cpack -B "$scratch/$preset")
  find "$scratch/$preset" -maxdepth 1 -type f \( -name '*.zip' -o -name '*.tar.gz' -o -name '*.deb' \) \
    -exec mv {} "$dist/" \;
done

win32=$dist/kickpose-$version-win32.zip
win64=$dist/kickpose-$version-win64.zip
tarball=$dist/kickpose-$version-Linux-x86_64.tar.gz
deb=$dist/kickpose_${version}_amd64.deb
for f in "$win32" "$win64" "$tarball" "$deb"; do
  [ -f "$f" ] || fail "$(basename "$f") was not made; dist/ holds: $(ls "$dist")"
done
[ "$(find "$dist" -type f | wc -l)" = 4 ] || fail "dist/ holds more than the four packages: $(ls "$dist")"

# Every line of a text file for Windows ends in CR LF.
crlf_only() {  # FILE
  local lines crlf
  lines=$(wc -l <"$1")
  crlf=$(grep -c $'\r$' "$1" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$1: $crlf of $lines lines end in CR LF"
}

# The zip: three files at its top; its kickpose.exe is, byte for byte, the file the tests drove.
check_zip() {  # ZIP PRESET OBJDUMP FORMAT
  local zip=$1 built=$top/build/$2/kickpose.exe objdump=$3 format=$4 dir
  say "check $(basename "$zip")"
  [ "$(unzip -Z1 "$zip" | sort | tr '\n' ' ')" = "LICENSE.txt README.txt kickpose.exe " ] ||
    fail "$zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
  dir=$scratch/unzip-$2
  mkdir "$dir"
  unzip -q "$zip" -d "$dir"
  [ "$(sha256sum <"$dir/kickpose.exe")" = "${tested[$2]}" ] || fail "the zip's kickpose.exe is not the tested $built"
  "$objdump" -f "$dir/kickpose.exe" | grep -q "file format $format" || fail "kickpose.exe is not $format"
  if "$objdump" -h "$dir/kickpose.exe" | grep -q '\.debug'; then fail "kickpose.exe has debug sections"; fi
  crlf_only "$dir/README.txt"
  crlf_only "$dir/LICENSE.txt"
  grep -q "^kickpose $version for Windows" "$dir/README.txt" || fail "README.txt does not name version $version"
  echo "   $(unzip -Z1 "$zip" | tr '\n' ' ')= the tested build/$2/kickpose.exe ($(stat -c %s "$built") bytes)"
}
check_zip "$win32" mingw-i686 i686-w64-mingw32-objdump pei-i386
check_zip "$win64" mingw-x86_64 x86_64-w64-mingw32-objdump pei-x86-64

# The program of a Linux package: it prints this version, its dry run is the tested program's, it
# needs no shared library but the C library, libpng and GCC's unwinder (the C++ library is linked in),
# and no C library newer than 2.34 (Enterprise Linux 9; Ubuntu 22.04 has 2.35).
check_program() {  # PROGRAM
  local got
  got=$("$1" --version)
  [ "$got" = "kickpose $version" ] || fail "$1 --version printed '$got', not 'kickpose $version'"
  "$1" --cycles 2 --fin-bend 33 --dry-run >"$scratch/dry-run.packaged"
  build/native/kickpose --cycles 2 --fin-bend 33 --dry-run >"$scratch/dry-run.tested"
  cmp "$scratch/dry-run.packaged" "$scratch/dry-run.tested" || fail "$1 differs from the tested program"
  # The GNU C library's own parts (the loader, libc, libm), libpng and libgcc_s, nothing else.
  got=$(objdump -p "$1" | awk '/NEEDED/ { print $2 }' | sort | tr '\n' ' ')
  local lib
  for lib in $got; do
    case "$lib" in
      ld-linux-x86-64.so.2 | libc.so.6 | libm.so.6 | libpng16.so.16 | libgcc_s.so.1) ;;
      *) fail "$1 needs the shared library $lib (all it needs: $got)" ;;
    esac
  done
  [[ "$got" == *"libc.so.6 "* && "$got" == *"libpng16.so.16 "* ]] || fail "$1 does not link the C library and libpng: $got"
  local glibc
  glibc=$(objdump -T "$1" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
  [ "$(printf '%s\n' "$glibc" GLIBC_2.34 | sort -V | tail -n 1)" = GLIBC_2.34 ] ||
    fail "$1 asks for the C library's $glibc: $(objdump -T "$1" | grep -F "($glibc)" | awk '{ print $NF }' | tr '\n' ' ')"
  echo "   $1: $("$1" --version); needs $got(C library $glibc)"
}

say "check $(basename "$tarball")"
root=kickpose-$version-Linux-x86_64
listing=$(tar tzf "$tarball" | grep -v '/$' | sort | tr '\n' ' ')
want="$root/bin/kickpose $root/share/doc/kickpose/README.md $root/share/doc/kickpose/changelog.gz"
want+=" $root/share/doc/kickpose/copyright $root/share/man/man1/kickpose.1.gz "
[ "$listing" = "$want" ] || fail "the tarball holds: $listing"
mkdir "$scratch/tar"
tar xzf "$tarball" -C "$scratch/tar"
check_program "$scratch/tar/$root/bin/kickpose"

say "check $(basename "$deb")"
info=$(dpkg-deb --info "$deb")
echo "$info"
field() { echo "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = kickpose ] || fail "the package is named $(field Package)"
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "the package is for $(field Architecture)"
depends=$(field Depends)
for lib in libc6 libpng16-16; do
  [[ ", $depends," == *", $lib "* ]] || fail "the package does not depend on $lib: $depends"
done
[[ "$depends" != *libstdc++* ]] || fail "the C++ library should be linked in: $depends"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
files=$(echo "$contents" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
want="./usr/bin/kickpose ./usr/share/doc/kickpose/README.md ./usr/share/doc/kickpose/changelog.gz"
want+=" ./usr/share/doc/kickpose/copyright ./usr/share/man/man1/kickpose.1.gz "
[ "$files" = "$want" ] || fail "the package holds: $files"
echo "$contents" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' || fail "files not owned by root"
# lintian warns that it runs as root; every other line is a finding.
findings=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' || true)
echo "lintian: ${findings:-no findings}"
if echo "$findings" | grep -q '^E: '; then fail "lintian found errors"; fi
mkdir "$scratch/deb"
dpkg-deb -x "$deb" "$scratch/deb"
check_program "$scratch/deb/usr/bin/kickpose"
zcat "$scratch/deb/usr/share/man/man1/kickpose.1.gz" | cmp - docs/kickpose.1 || fail "the manual page differs"

# The page: the site folder its tests ran on, its five files at the top of the zip.
say "build, test and package: web"
cmake --workflow --preset web
webzip=$dist/kickpose-$version-web.zip
site=(fflate.js index.html kickpose-core.js page.js style.css)
[ "$(ls build/web/site | tr '\n' ' ')" = "${site[*]} " ] || fail "build/web/site holds: $(ls build/web/site)"
(cd build/web/site && cmake -E tar cf "$webzip" --format=zip "${site[@]}")
[ "$(unzip -Z1 "$webzip" | sort | tr '\n' ' ')" = "${site[*]} " ] || fail "$webzip holds: $(unzip -Z1 "$webzip")"
echo "   $(basename "$webzip"): ${site[*]} ($(stat -c %s "$webzip") bytes)"

say "SHA256SUMS"
(cd "$dist" && sha256sum -- *.zip *.tar.gz *.deb >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
cat "$dist/SHA256SUMS"
echo "release $version: the packages are in dist/"
