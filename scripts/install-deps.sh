#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
#   scripts/install-deps.sh            the console program alone: compiler, CMake and libpng
#   scripts/install-deps.sh --tests    also GoogleTest and Python for the native tests (and Chromium,
#                                      if it installs, for the preview's browser test)
#   scripts/install-deps.sh --windows  also the MinGW-w64 cross compilers, Wine and the GUI test tools
#   scripts/install-deps.sh --release  also the tools that make and check the release packages
#   scripts/install-deps.sh --web      also emscripten, Node.js and npm for the page (and Chromium
#                                      and Firefox ESR, if they install, for its tests); --windows
#                                      includes it
set -euo pipefail

want=(cmake ninja-build g++ make libpng-dev zlib1g-dev)  # zlib: the compressed poses
tests=(python3 libgtest-dev libgmock-dev groff-base  # groff-base: the manual page's check
       clang-format-14  # the layout check of the sources
       clang-tidy-14  # the checks of .clang-tidy over the core
       clang-14 libclang-rt-14-dev  # the fuzz preset
       unicode-data  # CaseFolding.txt, which the case-folding table is checked against
       blender nodejs  # read the motion file back: Blender, and three.js (npm) under node
       python3-numpy)  # Blender's glTF importer needs it
command -v npm >/dev/null || tests+=(npm)
windows=(googletest g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine32:i386 wine64 xvfb xdotool imagemagick)
# The page: emscripten (whose optimizer needs node-acorn, found through NODE_PATH), and npm for the
# zip writer and the test's browser driver of web/package-lock.json; Debian's npm only when no npm
# is there (a Node.js from elsewhere brings its own, and Debian's would conflict with it).
web=(emscripten node-acorn
     unzip)  # the page test reads its zips' names as Info-ZIP's unzip does
command -v npm >/dev/null || web+=(npm)
# scripts/release.sh: the zips, the Debian package's dependencies (dpkg-shlibdeps), the checks of the
# packages (hardening-check comes with devscripts), the parser of the bill of materials' licences.
release=(zip unzip dpkg-dev lintian devscripts node-spdx-expression-parse)
case "${1:-}" in
  "") ;;
  --tests) want+=("${tests[@]}") ;;
  --windows) want+=("${tests[@]}" "${windows[@]}" "${web[@]}") ;;
  --release) want+=("${tests[@]}" "${release[@]}" "${web[@]}") ;;
  --web) want+=("${web[@]}") ;;
  *) echo "usage: $0 [--tests | --windows | --release | --web]" >&2; exit 2 ;;
esac
# Wanted by the tests but not needed: the preview's and the page's browser tests are skipped without it.
optional=()
# dosfstools and fusefat: a FAT folder through FUSE, for the console test of such file systems; acl:
# setfacl for the test of an access list.
case "${1:-}" in
  --tests | --windows) optional=(chromium firefox-esr dosfstools fusefat acl) ;;
  --web) optional=(chromium firefox-esr) ;;
esac

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${want[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
  installed "$p" || missing_optional+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0
if [ ${#missing[@]} -eq 0 ] && [ "$(id -u)" != 0 ]; then
  echo "not installed: ${missing_optional[*]}; the tests that use them will be skipped" >&2
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "missing packages: ${missing[*]}; run this script as root (or install them) and try again" >&2
  exit 1
fi
for p in "${missing[@]}"; do
  case "$p" in
    *:i386)
      if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
      fi ;;
  esac
done
export DEBIAN_FRONTEND=noninteractive
echo "installing: ${missing[*]} ${missing_optional[*]}"
# Waits for another apt or dpkg (for instance a second script of this project) instead of failing.
lock=(-o DPkg::Lock::Timeout=600)
apt-get "${lock[@]}" update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if [ ${#missing_optional[@]} -gt 0 ] &&
   ! apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing_optional[@]}" >/dev/null; then
  echo "could not install: ${missing_optional[*]}; the tests that use them will be skipped" >&2
fi
