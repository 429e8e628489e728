#!/usr/bin/env bash
# Runs a link command with the linker's --trace given twice (archive members too) and keeps what it lists, one input file a line (an
# archive member as ARCHIVE(MEMBER)), in OUT: the build's record of what went into the program.
#   link-trace.sh OUT LINK-COMMAND...
set -euo pipefail
out=$1
shift
"$@" -Wl,--trace,--trace >"$out.tmp"
mv "$out.tmp" "$out"
