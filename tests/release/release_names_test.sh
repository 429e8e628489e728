#!/usr/bin/env bash
# The release is made of a commit and one version names one build: scripts/release.sh refuses a tree
# with uncommitted changes (a changed file, a new one, a file taken out of the index) unless asked for
# a snapshot; a snapshot is named VERSION~gitN.HASH (N the commits since the latest release), with
# .mTREE for uncommitted changes, each change its own name, every one sorting before VERSION as Debian
# compares versions, and VERSION+gitN.HASH once VERSION is released, snapshots sorting as their
# commits follow each other; a release whose tag vVERSION is on another commit, or is no annotated
# tag, is refused.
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
all_names() {  # VERSION: every file of a release of VERSION, as --names prints them
  echo "kickpose-$1-win32.zip kickpose-$1-win64.zip kickpose-$1-Linux-$(uname -m).tar.gz" \
    "kickpose_$1_$deb_arch.deb kickpose-$1-web.zip kickpose-$1.tar.gz kickpose-$1.spdx.json SHA256SUMS "
}
expect "a clean tree gives the version's names" "$(all_names "$version")" "$(names)"

hash=$(git rev-parse --short=7 HEAD)
s=$version~git1.$hash
expect "--snapshot of a clean tree names the commits so far and the commit" "$(all_names "$s")" "$(names --snapshot)"

# Each kind of change is refused without --snapshot, and named after the commit and the tree with it:
# the same change the same name twice, another change another name.
declare -A seen
for change in "echo '# changed' >>CMakeLists.txt" "echo '# changed again' >>CMakeLists.txt" "touch new-file" \
              "chmod +x CMakeLists.txt" "git rm -q --cached CMakeLists.txt"; do
  eval "$change"
  status=0
  out=$(bash scripts/release.sh --names 2>&1) || status=$?
  expect "after '$change': refused" "1 refused" "$status $([[ "$out" == *"uncommitted changes"* ]] && echo refused)"
  name=$(names --snapshot | cut -d' ' -f1)
  expect "after '$change': --snapshot named again alike" "$name" "$(names --snapshot | cut -d' ' -f1)"
  [[ "$name" =~ ^kickpose-$version~git1\.$hash\.m[0-9a-f]{7}-win32\.zip$ ]] && shape=ok || shape="$name"
  expect "after '$change': the name is VERSION~gitN.HASH.mTREE" ok "$shape"
  expect "after '$change': a name no other change has" "" "${seen[$name]:-}"
  seen[$name]=$change
  git reset -q --hard
  git clean -q -fd
  git status --porcelain | grep -q . && { echo "FAIL: the scratch tree is not clean again"; failed=1; }
done
expect "the tree is as it was: no snapshot commit reachable from a ref" "1" "$(git rev-list --all | wc -l)"

# Every snapshot sorts before its release, and after the release before it.
if command -v dpkg >/dev/null; then
  for v in "$s" "$version~git1.$hash.m1234567"; do
    dpkg --compare-versions "$v" lt "$version" && order=before || order=after
    expect "$v sorts before $version" before "$order"
  done
  previous=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2 - 1, 99 }')
  dpkg --compare-versions "$s" gt "$previous" && order=after || order=before
  expect "$s sorts after $previous" after "$order"
fi

# The tag: an annotated tag of this version on this commit is fine; on another commit it stops a
# release of the version (a snapshot is still named); a lightweight tag is no release's tag.
git tag -a "v$version" -m "kickpose $version"
expect "the tag on this commit: the version's names" "$(all_names "$version")" "$(names)"
echo '# next' >>CMakeLists.txt
git commit -q -am next
status=0
out=$(bash scripts/release.sh --names 2>&1) || status=$?
expect "the tag on another commit: refused" "1 released" "$status $([[ "$out" == *"was released from commit"* ]] && echo released)"
expect "the tag on another commit: a snapshot is named, after the release" "kickpose-$version+git" "$(names --snapshot | cut -c1-$((13 + ${#version})))"
git tag -d "v$version" >/dev/null
git tag "v$version"
status=0
out=$(bash scripts/release.sh --names 2>&1) || status=$?
expect "a lightweight tag: refused" "1 annotated" "$status $([[ "$out" == *"not an annotated tag"* ]] && echo annotated)"
# Snapshots sort as their commits follow each other (the commits since the latest release, as git
# describe counts them), all on one day: before the release on the way to it, after it once it is out.
if command -v dpkg >/dev/null; then
  git tag -d "v$version" >/dev/null
  snapshots=()
  for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
    echo "# step $step" >>CMakeLists.txt
    git commit -q -am "step $step"
    snapshots+=("$(names --snapshot | cut -d' ' -f1 | sed 's/^kickpose-//; s/-win32\.zip$//')")
    [ "$step" = 6 ] && git tag -a "v$version" -m "kickpose $version"  # released after the sixth step
  done
  for ((i = 1; i < ${#snapshots[@]}; i++)); do
    dpkg --compare-versions "${snapshots[i - 1]}" lt "${snapshots[i]}" && order=before || order=after
    expect "${snapshots[i - 1]} sorts before ${snapshots[i]}" before "$order"
  done
  for ((i = 0; i < ${#snapshots[@]}; i++)); do
    want=after
    [ "$i" -lt 6 ] && want=before
    dpkg --compare-versions "${snapshots[i]}" lt "$version" && order=before || order=after
    expect "${snapshots[i]} sorts $want the release $version" "$want" "$order"
  done
  expect "the first snapshot after the release counts one commit since it" "$version+git1." \
    "${snapshots[6]:0:$((${#version} + 6))}"
fi
exit "$failed"
