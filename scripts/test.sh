#!/usr/bin/env bash
# Builds everything and runs every test: natively (also under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets over their corpus), then the Windows builds, whose
# tests run under Wine, and the page (the core compiled to WebAssembly), whose tests run in headless
# Chromium (skipped only when Chromium cannot be installed).  Warnings are errors throughout.
# Installs the Debian packages that are missing first (needs root for that).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows

# As many build jobs and tests at once as the machine has processors, unless set already.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

for preset in native native-asan fuzz mingw-i686 mingw-x86_64 web; do
  echo "== $preset"
  cmake --workflow --preset "$preset"
done
echo "all tests passed"
