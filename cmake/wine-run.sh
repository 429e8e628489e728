#!/usr/bin/env bash
# Runs a Windows program under Wine:  wine-run.sh PREFIX ARCH PROGRAM [ARGS...]
#
# PREFIX is the Wine prefix of the build folder, ARCH its Wine architecture (win32 or win64).  The
# prefix is made on first use and reused after that; tests that run at the same time wait for each
# other while it is being made.  No display is needed or used, and Wine's optional .NET and HTML
# runtimes are never asked for.  The program's exit code is passed on.
set -euo pipefail

if [ $# -lt 3 ]; then
  echo "usage: $0 PREFIX ARCH PROGRAM [ARGS...]" >&2
  exit 2
fi
prefix=$1 arch=$2
shift 2

export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

ready=$prefix/.kickpose-ready
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  exec 9>"$prefix.lock"
  flock 9
  if [ ! -e "$ready" ]; then
    rm -rf "$prefix"
    if ! wineboot -i >"$prefix.log" 2>&1 || ! wineserver -w; then
      echo "$0: could not make the Wine prefix $prefix:" >&2
      cat "$prefix.log" >&2
      exit 1
    fi
    touch "$ready"
  fi
  exec 9>&-
fi

exec wine "$@"
