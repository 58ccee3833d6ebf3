#!/usr/bin/env bash
# Checks that the packages are reproducible: builds them again from a copy
# of the same sources in a scratch directory (another path), with the same
# preset but without the tests, and compares them byte for byte with those
# already in BUILD_DIR/packages; for windows also slconvert.exe.
# Usage: tools/check_reproducible.sh linux|windows BUILD_DIR
#
# Both builds must see the same SOURCE_DATE_EPOCH: the caller's, or the time
# of the last commit, which the packaging reads when it is not set.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=$1
build=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check_reproducible.sh: $*" >&2
  exit 1
}

case "$platform" in
  linux) preset=release compared="packages/*.deb packages/*.tar.gz" ;;
  windows) preset=windows compared="packages/*.zip slconvert.exe" ;;
  *) fail "usage: $0 linux|windows BUILD_DIR" ;;
esac

# The sources as they are in this tree (committed or not), without what the
# builds and the demo wrote.
copy=$scratch/slconvert
mkdir "$copy"
tar -c --exclude=./build --exclude=./demo . | tar -x -C "$copy"

echo "== a second build of the $preset packages in $copy"
log=$scratch/build.log
(
  cd "$copy"
  cmake --preset "$preset" -DSLCONVERT_TESTS=OFF -DSLCONVERT_STATIC_ANALYSIS=OFF
  cmake --build --preset "$preset"
  cpack --preset "$preset"
) >"$log" 2>&1 || fail "the second build failed:"$'\n'"$(tail -n 30 "$log")"

second=$copy/build/$preset
status=0
cd "$build"
# The patterns expand here, in the first build's directory.
for file in $compared; do
  [[ -f $file ]] || fail "no $file in $build"
  if cmp "$file" "$second/$file"; then
    echo "identical: $file"
  else
    status=1
  fi
done
((status == 0)) || fail "two builds of the same sources made different files"
