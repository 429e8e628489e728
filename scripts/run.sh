#!/usr/bin/env bash
# Builds the console program and writes the default pose set to out/swim.pz2 with its companions.
# Needs only the compiler, CMake and libpng: the build is configured without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset native -DBUILD_TESTING=OFF -DKICKPOSE_WERROR=OFF >/dev/null
cmake --build --preset native --target kickpose
mkdir -p out
build/native/kickpose "$@" out/swim.pz2
