#!/usr/bin/env bash
# Builds the console program and writes the default pose set to out/swim.pz2 with its companions.
# Needs only the compiler, CMake and libpng: the build is configured without the tests, in a folder
# of its own (build/run), so the test presets' builds are never reconfigured by it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset native -B build/run -DBUILD_TESTING=OFF -DKICKPOSE_WERROR=OFF >/dev/null
cmake --build build/run --target kickpose
mkdir -p out
build/run/kickpose "$@" out/swim.pz2
