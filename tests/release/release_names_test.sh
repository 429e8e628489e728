#!/usr/bin/env bash
# The release is made of a commit: scripts/release.sh refuses a tree with uncommitted changes (a
# changed file, a new one), and with --snapshot names its packages after the commit's short hash.
# Runs the script's --names step in a scratch repository holding the script and the project file.
# Usage: release_names_test.sh SOURCE-DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/scripts"
cp "$src/scripts/release.sh" "$work/scripts/"
cp "$src/CMakeLists.txt" "$work/"
cd "$work"
git() { command git -c user.name=test -c user.email=test@example.org -c init.defaultBranch=main "$@"; }
git init -q .
git add -A
git commit -q -m release
version=$(sed -n 's/^project(kickpose VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb_arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
failed=0
expect() {  # WHAT WANT GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"$'\n'"  want: $2"$'\n'"  got:  $3"
    failed=1
  else
    echo "ok: $1"
  fi
}

names() { bash scripts/release.sh "$@" --names 2>&1 | tr '\n' ' '; }
want="kickpose-$version-win32.zip kickpose-$version-win64.zip kickpose-$version-Linux-$(uname -m).tar.gz"
want+=" kickpose_${version}_$deb_arch.deb kickpose-$version-web.zip kickpose-$version.tar.gz SHA256SUMS "
expect "a clean tree gives the version's names" "$want" "$(names)"

hash=$(git rev-parse --short=7 HEAD)
s=$version+g$hash
want="kickpose-$s-win32.zip kickpose-$s-win64.zip kickpose-$s-Linux-$(uname -m).tar.gz"
want+=" kickpose_${s}_$deb_arch.deb kickpose-$s-web.zip kickpose-$s.tar.gz SHA256SUMS "
expect "--snapshot of a clean tree names the commit" "$want" "$(names --snapshot)"

# Each kind of change is refused without --snapshot, and named after the commit with it.
for change in "echo '# changed' >>CMakeLists.txt" "touch new-file" "git rm -q --cached CMakeLists.txt"; do
  eval "$change"
  status=0
  out=$(bash scripts/release.sh --names 2>&1) || status=$?
  expect "after '$change': refused" "1 refused" "$status $([[ "$out" == *"uncommitted changes"* ]] && echo refused)"
  expect "after '$change': --snapshot names the commit" "kickpose-$s-win32.zip" "$(names --snapshot | cut -d' ' -f1)"
  git reset -q --hard
  git clean -q -fd
done
exit "$failed"
