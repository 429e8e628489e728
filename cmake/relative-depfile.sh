#!/usr/bin/env bash
# The compilers' launcher where Ninja builds a checkout whose path holds a character Ninja's reader
# of dependency files ends a path at (a quote, among others): runs the compiler, then names the
# checkout's files in its dependency file (-MF) relative to the build folder, so that Ninja finds the
# headers each object was made from rather than a missing file (which would rebuild everything, every
# time).  The compiler writes a space as "\ ", '#' as "\#" and '$' as "$$"; so is the path matched.
#
#   relative-depfile.sh BUILD-DIR SOURCE-DIR SOURCE-FROM-BUILD COMPILER ARGS...
set -u
bin=$1 src=$2 rel=$3
shift 3
"$@" || exit
dep= prev=
for arg in "$@"; do
  [ "$prev" = -MF ] && dep=$arg
  prev=$arg
done
[ -n "$dep" ] && [ -f "$dep" ] || exit 0
escape() {
  local s=${1//\$/\$\$}
  s=${s//\#/\\#}
  printf '%s' "${s// /\\ }"
}
text=$(<"$dep")
text=${text//"$(escape "$bin")/"/}
text=${text//"$(escape "$src")/"/"$(escape "$rel")/"}
printf '%s\n' "$text" >"$dep.tmp" && mv -f -- "$dep.tmp" "$dep"
