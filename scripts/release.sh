#!/usr/bin/env bash
# Makes the release packages in dist/ from a clean checkout:
#   kickpose-VERSION-win32.zip, kickpose-VERSION-win64.zip   the Windows program and its texts
#   kickpose-VERSION-Linux-x86_64.tar.gz                     the console program, its manual page, docs
#   kickpose_VERSION_amd64.deb                               the same as a Debian package
#   kickpose-VERSION-web.zip                                 the page: the site folder, tested in Chromium and Firefox
#   kickpose-VERSION.tar.gz                                  the source (git archive of the commit) and
#                                                            kickpose.buildinfo, the build's tools
#   kickpose-VERSION.spdx.json                               what each package holds, under which licence
#   SHA256SUMS
# and, for a release, the annotated tag vVERSION on the commit (checked when it is there already).
#
# Usage: scripts/release.sh [--snapshot] [--check]
#   --snapshot  a snapshot, also of a tree with uncommitted changes: VERSION~gitN.HASH on the way to
#               VERSION, N the commits since the latest release's tag (git describe), or since the
#               first commit before any; VERSION+gitN.HASH once VERSION is released (its tag among
#               the commit's ancestors); HASH the commit's short hash, and .mTREE after it for
#               uncommitted changes, TREE the short hash of the tree as it is.  As Debian compares
#               versions, snapshots sort as their commits follow each other, before VERSION on the
#               way to it and after it once it is out; no tag.  Without it a tree with uncommitted
#               changes is refused
#   --check     makes the release twice, in two fresh clones of the commit (with the uncommitted
#               changes of a snapshot) under other folders, time zones, umasks and locales, and
#               compares the two dist/ byte for byte; the first clone's dist/ (built and tested in full)
#               becomes this tree's dist/
#   --names     prints the names of the packages it would make, and stops
#
# Installs what is missing first (needs root for that), then builds from scratch, in folders of their
# own (build/release/PRESET, whatever build/ holds, without the caller's compiler flags), and tests
# the presets native, mingw-i686 and mingw-x86_64 (the GUI test drives each kickpose.exe under Wine)
# and web (the page in headless Chromium), packs the builds and
# checks every package: the zips hold the very kickpose.exe that was tested, with the PE header's
# protections; every package carries the notices that the code linked into it asks for (its link
# record, scripts/linked_code.py); every place that names the version names this one; the Linux
# programs are hardened (hardening-check) and run; lintian finds no warning; the source tarball builds
# and passes its tests with the README's commands, and builds the page without the network.  Every package is made
# without a trace of the build's folder, time, time zone, umask or locale: the same commit gives the
# same bytes.  Exit code 0 when all of it passed.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
top=$(pwd)

fail() {
  echo "release: FAIL: $*" >&2
  exit 1
}
say() { echo "== $*"; }

snapshot=0 check=0 names=0 packages_only=0
for arg in "$@"; do
  case "$arg" in
    --snapshot) snapshot=1 ;;
    --check) check=1 ;;
    --names) names=1 ;;
    --packages-only) packages_only=1 ;;  # the second build of --check: build and pack, no tests
    *) echo "usage: $0 [--snapshot] [--check] [--names]" >&2; exit 2 ;;
  esac
done

# ---- The commit, its time and the version --------------------------------------------------------
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "$top is not a git checkout: a release is made of a commit"
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain)" ]; then
  if [ "$snapshot" = 0 ]; then
    git status --short >&2
    fail "the tree has uncommitted changes: commit them, or make a snapshot with --snapshot"
  fi
fi
dirty=0
[ -z "$(git status --porcelain)" ] || dirty=1
version=$(sed -n 's/^project(kickpose VERSION \([0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(kickpose VERSION ...) in CMakeLists.txt"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
# The tree as it is, uncommitted changes and new files too (those .gitignore does not exclude), as a
# tree object and a commit of it on HEAD, made with a scratch index: the user's index and work tree
# are left as they are.  The commit (its time the commit's, its author fixed) is what the source
# tarball of a snapshot packs; nothing refers to it, so git's garbage collection takes it in time.
snapshot_tree() {
  local index tree
  index=$(mktemp)
  cp "$(git rev-parse --git-path index)" "$index"
  GIT_INDEX_FILE=$index git add -A
  tree=$(GIT_INDEX_FILE=$index git write-tree)
  rm -f "$index"
  echo "$tree"
}
source_commit=$commit
built_from=$commit
suffix=
if [ "$snapshot" = 1 ]; then
  # The commits since the latest release (an annotated tag vX.Y.Z among HEAD's ancestors), as git
  # describe counts them: after VERSION's own release (+), or on the way to VERSION (~).
  mark="~"
  if released=$(git describe --abbrev=0 --match 'v[0-9]*' HEAD 2>/dev/null); then
    since=$(git rev-list --count "$released..HEAD")
    [ "$released" = "v$version" ] && mark="+"
  else
    since=$(git rev-list --count HEAD)
  fi
  suffix="${mark}git$since.$(git rev-parse --short=7 HEAD)"
  if [ "$dirty" = 1 ]; then
    tree=$(snapshot_tree)
    suffix+=".m${tree:0:7}"
    built_from="$commit with uncommitted changes (tree $tree)"
    source_commit=$(GIT_AUTHOR_NAME="the kickpose authors" GIT_AUTHOR_EMAIL=kickpose@example.org \
      GIT_COMMITTER_NAME="the kickpose authors" GIT_COMMITTER_EMAIL=kickpose@example.org \
      GIT_AUTHOR_DATE="@$SOURCE_DATE_EPOCH +0000" GIT_COMMITTER_DATE="@$SOURCE_DATE_EPOCH +0000" \
      git commit-tree "$tree" -p "$commit" -m "kickpose $version$suffix: $built_from")
  fi
fi
pkgversion=$version$suffix

# A version names one build: a release's tag, when it is there already, must be this commit's.
tag=v$version
if [ "$snapshot" = 0 ] && git rev-parse -q --verify "refs/tags/$tag" >/dev/null; then
  [ "$(git cat-file -t "refs/tags/$tag")" = tag ] || fail "the tag $tag is not an annotated tag"
  tagged=$(git rev-parse "refs/tags/$tag^{commit}")
  [ "$tagged" = "$commit" ] ||
    fail "version $version was released from commit $tagged (tag $tag), not $commit: raise the version in CMakeLists.txt, or make a snapshot"
fi

arch=$(uname -m)
win32=kickpose-$pkgversion-win32.zip
win64=kickpose-$pkgversion-win64.zip
tarball=kickpose-$pkgversion-Linux-$arch.tar.gz
deb=kickpose_${pkgversion}_$(dpkg --print-architecture).deb
webzip=kickpose-$pkgversion-web.zip
source=kickpose-$pkgversion.tar.gz
sbom=kickpose-$pkgversion.spdx.json
# Every package of the release.  Another one joins here, and its packing below with the others'.
packages=("$win32" "$win64" "$tarball" "$deb" "$webzip" "$source")
# What dist/ holds: the packages, the bill of materials and the checksums of all of them.
if [ "$names" = 1 ]; then
  printf '%s\n' "${packages[@]}" "$sbom" SHA256SUMS
  exit 0
fi

# The release's tag: made on the commit when it is not there, its message holding the packages'
# checksums; when it is there, those checksums must be the ones just made, so that one version names
# one build.  (Not in the clones of --check: the tree that was asked makes it.)
make_tag() {
  local sums message ident=()
  sums=$(cat "$top/dist/SHA256SUMS")
  if git rev-parse -q --verify "refs/tags/$tag" >/dev/null; then
    message=$(git tag -l --format='%(contents)' "$tag")
    [[ "$message" == *"$sums"* ]] ||
      fail "the packages are not those released as $version (the checksums in the message of tag $tag differ)"
    say "tag $tag: on $commit, with these packages' checksums"
  else
    [ -n "$(git config user.email || true)" ] || ident=(-c "user.name=the kickpose authors" -c user.email=kickpose@example.org)
    git "${ident[@]}" tag -a "$tag" -m "kickpose $version" -m "$sums" "$commit"
    say "tag $tag: made on $commit (git push origin $tag publishes it)"
  fi
}

# ---- --check: two clean clones, compared --------------------------------------------------------
if [ "$check" = 0 ]; then :; else
  started=$(date +%s)
  work=$(mktemp -d "${TMPDIR:-/tmp}/kickpose-check.XXXXXX")
  one=$work/one/kickpose
  two=$work/a/second/folder/kickpose-$version
  flags=()
  [ "$snapshot" = 0 ] || flags+=(--snapshot)
  # A snapshot's uncommitted changes go into both clones as they are in this tree: new files,
  # deletions and modes too.
  patch=$work/uncommitted.patch
  : >"$patch"
  if [ "$dirty" = 1 ]; then
    index=$(mktemp)
    cp "$(git rev-parse --git-path index)" "$index"
    GIT_INDEX_FILE=$index git add -A
    GIT_INDEX_FILE=$index git diff --cached --binary "$commit" >"$patch"
    rm -f "$index"
  fi
  for dir in "$one" "$two"; do
    git clone -q --no-hardlinks "$top" "$dir"
    git -C "$dir" checkout -q --detach "$commit"
    [ ! -s "$patch" ] || git -C "$dir" apply --binary "$patch"
  done
  say "check, build 1 of 2: $one (TZ=UTC, umask 022, LC_ALL=C.UTF-8), built and tested in full"
  (cd "$one" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 KICKPOSE_RELEASE_CLONE=1 bash scripts/release.sh "${flags[@]}")
  first=$(($(date +%s) - started))
  say "check, build 2 of 2: $two (TZ=Pacific/Kiritimati, umask 002, LC_ALL=POSIX), built and packed"
  (cd "$two" && umask 002 && TZ=Pacific/Kiritimati LC_ALL=POSIX KICKPOSE_RELEASE_CLONE=1 \
    bash scripts/release.sh "${flags[@]}" --packages-only)
  say "check: the two dist/ compared"
  (cd "$one/dist" && find . -type f | LC_ALL=C sort) >"$work/one.list"
  (cd "$two/dist" && find . -type f | LC_ALL=C sort) >"$work/two.list"
  diff "$work/one.list" "$work/two.list" || fail "the two builds made different files (kept in $work)"
  differ=0
  while read -r f; do
    if cmp -s "$one/dist/$f" "$two/dist/$f"; then
      echo "   identical: ${f#./} ($(stat -c %s "$one/dist/$f") bytes)"
    else
      echo "   DIFFERENT: ${f#./}" >&2
      differ=1
    fi
  done <"$work/one.list"
  [ "$differ" = 0 ] || fail "the two builds differ (kept in $work; diffoscope shows where)"
  rm -rf "$top/dist"
  cp -a "$one/dist" "$top/dist"
  rm -rf "$work"
  cat "$top/dist/SHA256SUMS"
  [ "$snapshot" = 1 ] || make_tag
  echo "release $pkgversion: two builds identical, $(($(date +%s) - started)) s (the first, with its tests, $first s);" \
    "the packages are in dist/"
  exit 0
fi

bash scripts/install-deps.sh --windows
bash scripts/install-deps.sh --release

# Nothing of the build's moment or place in the packages: the commit's time for every time stamp (the
# PE header's, the archives' members), UTC for the zips' DOS times, one umask and one locale.
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
umask 022
# Nothing of the caller's compiler or CMake settings reaches the release: each build is configured
# afresh in a folder of its own, with the presets' flags alone.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS CMAKE_TOOLCHAIN_FILE CMAKE_BUILD_TYPE CMAKE_GENERATOR
rel=build/release

# As many build jobs and tests at once as the machine has processors, unless set already.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# ---- Build (and test) --------------------------------------------------------------------------
# One build per preset serves all its packages.  The checksum of each kickpose.exe right after its
# tests ran: the zip must hold that file.
declare -A tested
rm -rf "$rel"
for preset in native mingw-i686 mingw-x86_64 web; do
  cmake --preset "release-$preset" --fresh "-DKICKPOSE_VERSION_SUFFIX=$suffix" "-DKICKPOSE_COMMIT=$built_from" >/dev/null
  if [ "$packages_only" = 1 ]; then
    say "build: $preset"
    case "$preset" in
      native) targets=(kickpose kickpose_docs) ;;
      web) targets=(site) ;;
      *) targets=(kickpose) ;;
    esac
    cmake --build --preset "release-$preset" --target "${targets[@]}"
  else
    say "build and test: $preset"
    cmake --build --preset "release-$preset"
    ctest --preset "release-$preset"
    [[ "$preset" != mingw-* ]] || tested[$preset]=$(sha256sum <"$rel/$preset/kickpose.exe")
  fi
done
# The Debian package's program: the same objects, linked with the shared C++ library.
cmake --build --preset release-native --target kickpose_deb
built=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$rel/native/CMakeCache.txt")
[ "$built" = "$version" ] || fail "$rel/native is of version '$built', CMakeLists.txt says $version"

# ---- Pack ------------------------------------------------------------------------------------------
dist=$top/dist
scratch=$top/build/release-pack
rm -rf "$dist" "$scratch"
mkdir -p "$dist" "$scratch"
trap 'rm -rf "$scratch"' EXIT

# A staged tree as every package holds it: folders rwxr-xr-x, files rw-r--r-- (programs rwxr-xr-x),
# every time the commit's.
normalize() {  # DIR
  find "$1" -type d -exec chmod 0755 {} +
  find "$1" -type f -exec chmod u+rw,go-w,go+r {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}
# A gzip-compressed tar of DIR's folder NAME: members sorted, owned by root, at the commit's time; the
# gzip header without name or time.
pack_tar() {  # DIR NAME OUT
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$1" -cf - "$2" | gzip -9n >"$3"
}

# A zip of DIR's folder NAME: the folder and its files, sorted; -X: no extra fields (owners, second
# time stamps).  It unpacks into a folder of its own, with "Extract here" too.
pack_zip() {  # DIR NAME OUT
  (cd "$1" && find "$2" -printf '%p\n' | LC_ALL=C sort | zip -X -9 -q "$3" -@)
}
for preset in mingw-i686 mingw-x86_64; do
  zip=$win32
  [ "$preset" = mingw-i686 ] || zip=$win64
  stage=$scratch/stage-$preset
  say "pack: $zip"
  cmake --install "$rel/$preset" --prefix "$stage/${zip%.zip}" >/dev/null
  normalize "$stage"
  pack_zip "$stage" "${zip%.zip}" "$dist/$zip"
done

say "pack: $tarball"
root=kickpose-$pkgversion-Linux-$arch
cmake --install "$rel/native" --prefix "$scratch/tar/$root" --strip >/dev/null
normalize "$scratch/tar"
pack_tar "$scratch/tar" "$root" "$dist/$tarball"

say "pack: $deb"
debroot=$scratch/deb
for component in deb docs; do
  DESTDIR=$debroot cmake --install "$rel/native" --prefix /usr --strip --component "$component" >/dev/null
done
mkdir -p "$scratch/shlibs/debian" "$debroot/DEBIAN"
printf 'Source: kickpose\n\nPackage: kickpose\nArchitecture: any\n' >"$scratch/shlibs/debian/control"
depends=$(cd "$scratch/shlibs" && dpkg-shlibdeps -O "$debroot/usr/bin/kickpose" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies of usr/bin/kickpose"
# As dpkg-gencontrol counts it: a KiB (rounded up) a file, one a folder.
size=$(cd "$debroot" && find usr \( -type f -printf '%s\n' \) -o \( -type d -printf '1024\n' \) |
  awk '{ s += int(($1 + 1023) / 1024) } END { print s }')
sed -e "s/@VERSION@/$pkgversion/" -e "s/@ARCHITECTURE@/$(dpkg --print-architecture)/" \
  -e "s/@INSTALLED_SIZE@/$size/" -e "s/@DEPENDS@/$depends/" docs/debian-control >"$debroot/DEBIAN/control"
(cd "$debroot" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$debroot/DEBIAN/md5sums"
normalize "$debroot"
dpkg-deb --root-owner-group -Zxz --build "$debroot" "$dist/$deb" >/dev/null

# The page: the site folder its tests ran on, with its README, changelog, licence and notices, in a
# folder of its own.
say "pack: $webzip"
site=$rel/web/site
for f in index.html README.txt CHANGES.txt LICENSE.txt THIRD-PARTY.txt; do
  [ -f "$site/$f" ] || fail "$site has no $f"
done
mkdir "$scratch/web"
cp -r "$site" "$scratch/web/${webzip%.zip}"
normalize "$scratch/web"
pack_zip "$scratch/web" "${webzip%.zip}" "$dist/$webzip"

# The source: the commit's files (a snapshot's tree as it is) under kickpose-VERSION/, and
# kickpose.buildinfo: the version, the commit, the build's tools and libraries with their versions and
# the checksums of the packages made from it, so that a rebuild elsewhere can be compared.
say "pack: $source"
python3 scripts/release_records.py buildinfo --version "$pkgversion" --commit "$commit" --built-from "$built_from" \
  --records "$rel" --lock web/package-lock.json --dist "$dist" >"$scratch/kickpose.buildinfo"
normalize "$scratch/kickpose.buildinfo"
git -c tar.umask=022 archive --format=tar --prefix="kickpose-$pkgversion/" --add-file="$scratch/kickpose.buildinfo" \
  "$source_commit" | gzip -9n >"$dist/$source"

# The bill of materials (SPDX 2.3): each package, what it holds and under which licence, from the same
# link records and the page's lock file.
say "make: $sbom"
python3 scripts/release_records.py sbom --version "$pkgversion" --commit "$commit" --built-from "$built_from" \
  --records "$rel" --lock web/package-lock.json --dist "$dist" \
  --package "$win32=mingw-i686/kickpose" --package "$win64=mingw-x86_64/kickpose" \
  --package "$tarball=native/kickpose" --package "$deb=native/kickpose_deb" \
  --package "$webzip=web/kickpose-core" --package "$source=" >"$dist/$sbom"

for f in "${packages[@]}" "$sbom"; do
  [ -f "$dist/$f" ] || fail "$f was not made; dist/ holds: $(ls "$dist")"
done
[ "$(find "$dist" -type f | wc -l)" = "$((${#packages[@]} + 1))" ] || fail "dist/ holds more than the packages: $(ls "$dist")"

if [ "$packages_only" = 0 ]; then
  # ---- Check ----------------------------------------------------------------------------------------
  # Every line of a text file for Windows ends in CR LF.
  crlf_only() {  # FILE
    local lines crlf
    lines=$(wc -l <"$1")
    crlf=$(grep -c $'\r$' "$1" || true)
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$1: $crlf of $lines lines end in CR LF"
  }
  # A little-endian number of WIDTH bytes at OFFSET of FILE.
  le() { od -An -tu"$3" -j"$2" -N"$3" "$1" | tr -d ' '; }

  # The zip: five files at its top; its kickpose.exe is, byte for byte, the file the tests drove, with
  # the commit's time in its PE header and Windows' protections on: data not executable (NX), the
  # program relocatable to a random address (dynamic base, with its relocations) and, for 64-bit
  # Windows, anywhere in the 64-bit address space (high-entropy addresses).
  check_zip() {  # ZIP PRESET OBJDUMP FORMAT
    local zip=$dist/$1 built=$top/$rel/$2/kickpose.exe objdump=$3 format=$4 dir exe headers pe want flag f
    local folder=${1%.zip}
    say "check $1"
    want="$folder/ $folder/CHANGES.txt $folder/LICENSE.txt $folder/README.txt $folder/THIRD-PARTY.txt $folder/kickpose.exe "
    [ "$(unzip -Z1 "$zip" | tr '\n' ' ')" = "$want" ] || fail "$zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
    mkdir "$scratch/unzip-$2"
    unzip -q "$zip" -d "$scratch/unzip-$2"
    dir=$scratch/unzip-$2/$folder
    exe=$dir/kickpose.exe
    [ "$(sha256sum <"$exe")" = "${tested[$2]}" ] || fail "the zip's kickpose.exe is not the tested $built"
    # (Read whole before grep -q looks at it: a reader that stops early would fail the pipe.)
    headers=$("$objdump" -f -h -p "$exe")
    grep -q "file format $format" <<<"$headers" || fail "kickpose.exe is not $format"
    if grep -q '\.debug' <<<"$headers"; then fail "kickpose.exe has debug sections"; fi
    grep -q ' \.reloc ' <<<"$headers" || fail "kickpose.exe has no relocations for its dynamic base"
    want="DYNAMIC_BASE NX_COMPAT"
    [ "$format" = pei-i386 ] || want+=" HIGH_ENTROPY_VA"
    for flag in $want; do
      grep -q "^[[:space:]]*$flag\$" <<<"$headers" || fail "kickpose.exe is not marked $flag"
    done
    pe=$(le "$exe" 60 4)
    [ "$(le "$exe" $((pe + 8)) 4)" = "$SOURCE_DATE_EPOCH" ] ||
      fail "kickpose.exe's time stamp is $(le "$exe" $((pe + 8)) 4), not the commit's $SOURCE_DATE_EPOCH"
    for f in README.txt LICENSE.txt THIRD-PARTY.txt CHANGES.txt; do crlf_only "$dir/$f"; done
    for f in CHANGES.txt THIRD-PARTY.txt; do
      grep -qF "$f" "$dir/README.txt" || fail "README.txt does not name $f"
    done
    # Every notice that the code linked into kickpose.exe asks for, from the link record of its build.
    python3 scripts/linked_code.py check "$rel/$2/kickpose.linked" "$dir/THIRD-PARTY.txt" || fail "$1 lacks notices"
    echo "   $(unzip -Z1 "$zip" | tr '\n' ' ')= the tested $rel/$2/kickpose.exe ($(stat -c %s "$built") bytes)"
    echo "   PE header: time stamp $(le "$exe" $((pe + 8)) 4) ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T UTC')), checksum $(printf '%#x' "$(le "$exe" $((pe + 88)) 4)"), $want"
  }
  check_zip "$win32" mingw-i686 i686-w64-mingw32-objdump pei-i386
  check_zip "$win64" mingw-x86_64 x86_64-w64-mingw32-objdump pei-x86-64

  say "check $webzip"
  mkdir "$scratch/unzip-web"
  unzip -q "$dist/$webzip" -d "$scratch/unzip-web"
  [ "$(ls "$scratch/unzip-web")" = "${webzip%.zip}" ] || fail "$webzip does not unpack into ${webzip%.zip}/"
  diff -r "$scratch/unzip-web/${webzip%.zip}" "$site" || fail "the zip's files are not the tested $site"
  for f in README.txt LICENSE.txt THIRD-PARTY.txt CHANGES.txt; do crlf_only "$site/$f"; done
  for f in CHANGES.txt THIRD-PARTY.txt; do
    grep -qF "$f" "$site/README.txt" || fail "the page's README.txt does not name $f"
  done
  grep -qF 'href="THIRD-PARTY.txt"' "$site/index.html" || fail "the page's footer does not point to THIRD-PARTY.txt"
  python3 scripts/linked_code.py check "$rel/web/kickpose-core.linked" "$site/THIRD-PARTY.txt" || fail "$webzip lacks notices"
  python3 scripts/release_records.py npm-notices --lock web/package-lock.json --notices "$site/THIRD-PARTY.txt" ||
    fail "$webzip lacks the notices of its npm packages"
  echo "   $(cd "$site" && find . -type f -printf '%P ' | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')= the tested $site ($(stat -c %s "$dist/$webzip") bytes)"

  # Built with Debian's hardening flags: every compile command of the native build holds each flag
  # that dpkg-buildflags gives for hardening=+all (its -g, -O2 and folder map aside) and the two that
  # Debian 12's flags leave out.
  say "check: hardening flags of $rel/native"
  hardening=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS
    DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
  hardening=$(echo "$hardening" -fstack-clash-protection -fcf-protection | tr ' ' '\n' |
    grep -v -e '^-g$' -e '^-O' -e '^-ffile-prefix-map=' -e '^$' | sort -u | tr '\n' ' ')
  python3 - "$rel/native/compile_commands.json" $hardening <<'EOF'
import json, shlex, sys
commands = json.load(open(sys.argv[1]))
for entry in commands:
    args = shlex.split(entry["command"])
    missing = [flag for flag in sys.argv[2:] if flag not in args]
    if missing:
        sys.exit(f"{entry['file']} is compiled without {' '.join(missing)}")
print(f"   {len(commands)} compile commands, each with: {' '.join(sys.argv[2:])}")
EOF

  # The program of a Linux package: it prints this version, its dry run is the tested program's, it
  # passes hardening-check, it needs no shared library but those LIBS, and no C library newer than
  # 2.34 (Enterprise Linux 9; Ubuntu 22.04 has 2.35).
  check_program() {  # PROGRAM LIBS...
    local program=$1 got lib glibc
    shift
    got=$("$program" --version)
    [ "$got" = "kickpose $pkgversion" ] || fail "$program --version printed '$got', not 'kickpose $pkgversion'"
    "$program" --cycles 2 --fin-bend 33 --dry-run >"$scratch/dry-run.packaged"
    "$rel/native/kickpose" --cycles 2 --fin-bend 33 --dry-run >"$scratch/dry-run.tested"
    cmp "$scratch/dry-run.packaged" "$scratch/dry-run.tested" || fail "$program differs from the tested program"
    # Control-flow protection is checked on the objects: Debian 12's C library start files (crt1.o,
    # crti.o, crtn.o) carry no IBT/SHSTK mark, so no program linked there has the mark.
    hardening-check --nocfprotection "$program" | sed 's/^/   /' || fail "hardening-check: $program is not hardened"
    got=$(objdump -p "$program" | awk '/NEEDED/ { print $2 }' | sort | tr '\n' ' ')
    for lib in $got; do
      [[ " $* " == *" $lib "* ]] || fail "$program needs the shared library $lib (all it needs: $got)"
    done
    [[ "$got" == *"libc.so.6 "* && "$got" == *"libpng16.so.16 "* ]] || fail "$program does not link the C library and libpng: $got"
    glibc=$(objdump -T "$program" | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
    [ "$(printf '%s\n' "$glibc" GLIBC_2.34 | sort -V | tail -n 1)" = GLIBC_2.34 ] ||
      fail "$program asks for the C library's $glibc: $(objdump -T "$program" | grep -F "($glibc)" | awk '{ print $NF }' | tr '\n' ' ')"
    echo "   $program: $("$program" --version); needs $got(C library $glibc)"
  }
  libc_libs="ld-linux-x86-64.so.2 libc.so.6 libm.so.6 libpng16.so.16 libz.so.1 libgcc_s.so.1"
  say "check: the console program's objects marked for control-flow protection"
  for o in $(find "$rel/native/console" -name '*.o' | sort); do
    [[ "$(readelf -n "$o")" == *"x86 feature: IBT, SHSTK"* ]] || fail "$o is not marked IBT, SHSTK"
  done
  echo "   $(find "$rel/native/console" -name '*.o' | wc -l) objects, each marked IBT, SHSTK"

  # Folders rwxr-xr-x, files rw-r--r--, the program rwxr-xr-x, all owned by root, in a listing
  # `tar tv` style: MODE OWNER SIZE DATE TIME NAME.
  check_modes() {  # WHAT LISTING
    echo "$2" | awk '
      $2 != "root/root" && $2 != "0/0" { print "owned by " $2 ": " $NF; bad = 1 }
      $1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1 " " $NF; bad = 1 }
      $1 ~ /^-/ && $1 != "-rw-r--r--" && !($1 == "-rwxr-xr-x" && $NF ~ /bin\/kickpose$/) { print $1 " " $NF; bad = 1 }
      END { exit bad }' || fail "$1: members with other owners or modes (above)"
  }

  say "check $tarball"
  listing=$(tar tzf "$dist/$tarball" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')
  d=$root/share/doc/kickpose
  want="$root/bin/kickpose $d/README $d/THIRD-PARTY.txt $d/changelog.gz $d/copyright $root/share/man/man1/kickpose.1.gz "
  [ "$listing" = "$want" ] || fail "the tarball holds: $listing"
  check_modes "$tarball" "$(tar tvzf "$dist/$tarball")"
  mkdir "$scratch/untar"
  tar xzf "$dist/$tarball" -C "$scratch/untar"
  check_program "$scratch/untar/$root/bin/kickpose" $libc_libs
  [[ "$(objdump -p "$scratch/untar/$root/bin/kickpose")" != *libstdc++* ]] || fail "the tarball's program should carry the C++ library"
  grep -q "Linked into it\s*$" "$scratch/untar/$d/copyright" ||
    grep -q "statically are GCC's C++ library" "$scratch/untar/$d/copyright" ||
    fail "the tarball's copyright does not say what its program carries linked in statically"
  python3 scripts/linked_code.py check "$rel/native/kickpose.linked" "$scratch/untar/$d/THIRD-PARTY.txt" \
    "$scratch/untar/$d/copyright" || fail "$tarball lacks notices"

  say "check $deb"
  info=$(dpkg-deb --info "$dist/$deb")
  echo "$info"
  field() { echo "$info" | sed -n "s/^ $1: //p"; }
  [ "$(field Package)" = kickpose ] || fail "the package is named $(field Package)"
  [ "$(field Version)" = "$pkgversion" ] || fail "the package's version is $(field Version), not $pkgversion"
  [ "$(field Architecture)" = amd64 ] || fail "the package is for $(field Architecture)"
  depends=$(field Depends)
  for lib in libc6 libpng16-16 libstdc++6; do
    [[ ", $depends," == *", $lib "* ]] || fail "the package does not depend on $lib: $depends"
  done
  contents=$(dpkg-deb --contents "$dist/$deb")
  echo "$contents"
  files=$(echo "$contents" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort | tr '\n' ' ')
  d=./usr/share/doc/kickpose
  want="./usr/bin/kickpose $d/README $d/changelog.gz $d/copyright ./usr/share/man/man1/kickpose.1.gz "
  [ "$files" = "$want" ] || fail "the package holds: $files"
  check_modes "$deb" "$contents"
  # lintian at its most thorough, each finding listed; a warning or an error stops the release.  (It
  # says that it runs as root; that line is no finding.)
  status=0
  findings=$(lintian --display-info --pedantic --fail-on error,warning "$dist/$deb" 2>&1) || status=$?
  findings=$(echo "$findings" | grep -v '^running with root privileges' || true)
  echo "lintian --pedantic: ${findings:-no findings}"
  [ "$status" = 0 ] || fail "lintian found warnings or errors"
  mkdir "$scratch/undeb"
  dpkg-deb -x "$dist/$deb" "$scratch/undeb"
  check_program "$scratch/undeb/usr/bin/kickpose" $libc_libs libstdc++.so.6
  zcat "$scratch/undeb/usr/share/man/man1/kickpose.1.gz" | cmp - "$rel/native/kickpose.1" || fail "the manual page differs"
  python3 scripts/linked_code.py check "$rel/native/kickpose_deb.linked" "$scratch/undeb/usr/share/doc/kickpose/copyright" ||
    fail "$deb lacks notices"

  # The source tarball: the commit's files under kickpose-VERSION/, built, tested and installed with the
  # README's commands.
  say "check $source: built, tested and installed as the README says"
  tar tzf "$dist/$source" | grep -v "^kickpose-$pkgversion/" && fail "$source has members outside kickpose-$pkgversion/"
  [ "$(tar tzf "$dist/$source" | grep -vc '/$')" = "$(($(git ls-tree -r --name-only "$source_commit" | wc -l) + 1))" ] ||
    fail "$source does not hold every file of the commit and kickpose.buildinfo"
  mkdir "$scratch/src"
  tar xzf "$dist/$source" -C "$scratch/src"
  (cd "$scratch/src/kickpose-$pkgversion" && cmake --workflow --preset native >"$scratch/src.log" 2>&1 &&
    cmake --install build/native --strip --prefix "$scratch/src/pre fix" >>"$scratch/src.log") ||
    { tail -n 40 "$scratch/src.log"; fail "the source tarball does not build and pass its tests"; }
  grep -E 'tests passed|tests failed' "$scratch/src.log" | sed 's/^/   /'
  [ "$("$scratch/src/pre fix/bin/kickpose" --version)" = "kickpose $pkgversion" ] || fail "the installed program is not version $pkgversion"
  (cd "$scratch/src/kickpose-$pkgversion" && xargs -d '\n' rm -- <build/native/install_manifest.txt)
  [ -z "$(find "$scratch/src/pre fix" -type f)" ] || fail "the README's uninstall left: $(find "$scratch/src/pre fix" -type f)"
  echo "   installed into a prefix and removed again with install_manifest.txt"
  # The page, from the tarball with npm kept off the network: its packages come from npm's cache
  # (which the release's own build filled), as the README tells; the site is the tested one.
  (cd "$scratch/src/kickpose-$pkgversion" && npm_config_offline=true cmake --preset web >"$scratch/src-web.log" 2>&1 &&
    npm_config_offline=true cmake --build --preset web --target site >>"$scratch/src-web.log" 2>&1) ||
    { tail -n 40 "$scratch/src-web.log"; fail "the source tarball does not build the page from npm's cache"; }
  diff -r "$scratch/src/kickpose-$pkgversion/build/web/site" "$site" ||
    fail "the page built from the source tarball is not the tested $site"
  echo "   the page built from it without the network (npm_config_offline): the same files as the tested site"

  say "check $sbom"
  python3 scripts/release_records.py check-sbom --sbom "$dist/$sbom" --dist "$dist" || fail "$sbom is not sound"

  # Every place that names the version names this one, and the manual page's date is the changelog's.
  say "check: the version in every package"
  python3 scripts/release_records.py versions --version "$pkgversion" --dist "$dist" --scratch "$scratch/versions" ||
    fail "the packages do not agree on the version"
fi

say "SHA256SUMS"
(cd "$dist" && sha256sum -- "${packages[@]}" "$sbom" >SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
cat "$dist/SHA256SUMS"
[ "$snapshot" = 1 ] || [ -n "${KICKPOSE_RELEASE_CLONE:-}" ] || make_tag
echo "release $pkgversion: the packages are in dist/"
