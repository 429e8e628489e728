#!/bin/sh
# Every C++ source of the tree (run from its top) is laid out as .clang-format says; prints the
# places that are not.  Usage: clang_format_test.sh CLANG-FORMAT
set -eu
files=$(find text naming swim fileio posefile thumbnail pictures app console tests fuzz -name '*.cc' -o -name '*.h' | sort)
[ -n "$files" ] || { echo "no sources found under $(pwd)" >&2; exit 1; }
# shellcheck disable=SC2086  # the names hold no blanks
"$1" --dry-run --Werror $files
echo "$(echo "$files" | wc -l) sources laid out as .clang-format says"
