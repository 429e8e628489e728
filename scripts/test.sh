#!/usr/bin/env bash
# Builds everything and runs every test: natively (also under AddressSanitizer and
# UndefinedBehaviorSanitizer), then the Windows builds, whose tests run under Wine.
# Installs the Debian packages that are missing first (needs root for that).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows

for preset in native native-asan; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done

if grep -q '"mingw-i686"' CMakePresets.json; then
  for preset in mingw-i686 mingw-x86_64; do
    echo "== $preset"
    cmake --workflow --preset "$preset"
  done
fi
echo "all tests passed"
