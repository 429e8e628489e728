#!/usr/bin/env bash
# Rewrites the golden files with the program of the native build (build/native/kickpose), for a
# deliberate change of a format; review the result with git diff before committing it.
set -euo pipefail
cd "$(dirname "$0")"
kickpose=../../build/native/kickpose
"$kickpose" --preview default/preview.svg default/swim.pz2 >/dev/null
"$kickpose" --frames-per-cycle 7 --cycles 2 --omit-start 1 --omit-end 3 --hip-forward -30 \
  --hip-backward 20 --fin-bend 41 --preview odd/preview.svg odd/swim.pz2 >/dev/null
echo "renewed: $(ls default/* odd/* | wc -l) files; now review them with git diff"
