#!/usr/bin/env bash
# Builds the console program and writes the default pose set to out/swim.pz2 with its companions.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target kickpose
mkdir -p out
build/native/kickpose "$@" out/swim.pz2
