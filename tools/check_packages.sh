#!/usr/bin/env bash
# Checks the packages CPack made in BUILD_DIR/packages.
# Usage: tools/check_packages.sh linux|windows BUILD_DIR
#
# linux: lintian --pedantic finds no error and no warning in the .deb; it
# holds /usr/bin/slconvert, the manual page (with the project's version,
# rendering without warnings), the README with the pages it links, the
# copyright file and the changelog (whose latest entry is the package's
# version); its Depends line names the package of every shared library the
# program needs; the .tar.gz holds the same files. In each package every
# relative link of the installed pages leads to a file of that package, and
# its README names exactly the symbol versions that its program asks of the
# system's libraries (the highest of each family: GLIBC, GLIBCXX, CXXABI,
# GCC), and glibc's as "glibc X or later". The program unpacked from the
# .deb into a scratch root converts a demo game from piped answers, to the
# same bytes as the build's own program writes from the same game.
# windows: the .zip holds slconvert.exe, the README and the licence; the
# program unpacked from it needs no DLL but KERNEL32 and msvcrt, its help
# names the README that stands beside it, and it converts a demo game under
# Wine from piped answers, to the same bytes as the build's own program
# writes.
# Both: the packages are reproducible. They are built again from a copy of
# the same sources in a scratch directory (another path), with the same
# preset but without the tests, and compared byte for byte with those in
# BUILD_DIR/packages; for windows slconvert.exe too. Both builds must see the
# same SOURCE_DATE_EPOCH: the caller's, or the time of the last commit, which
# the packaging reads when it is not set.
set -euo pipefail
cd "$(dirname "$0")/.."
platform=$1
build=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check_packages.sh: $*" >&2
  exit 1
}

# The one package whose name ends in SUFFIX in the build's package directory.
package_of() {
  local found=("$build"/packages/*"$1")
  [[ ${#found[@]} -eq 1 && -f ${found[0]} ]] || fail "expected one *$1 in $build/packages, found: ${found[*]}"
  echo "${found[0]}"
}

# Fails unless the listing on standard input has a line ending in each path.
expect_listed() {
  local listing
  listing=$(cat)
  for path in "$@"; do
    grep -qE "(^|[ /])${path//./\\.}\$" <<<"$listing" || fail "$path missing from the package:"$'\n'"$listing"
  done
}

# The command that runs a program of the build: itself on Linux, under Wine
# (tools/wine_server.sh run) for Windows.
runner=()

# Writes the demo game both programs convert, with the build's
# make_demo_game, into $scratch/old.
make_demo() {
  mkdir -p "$scratch/old"
  "${runner[@]}" "$build/tools/make_demo_game$suffix" "$scratch/old" --seed 1 --damage 30 >/dev/null
}

# Converts the demo game in $scratch/old into $scratch/NAME with PROGRAM,
# answering the dialog on standard input as a script does; the log goes to
# $scratch/NAME.log.
convert_demo() {
  local new=$scratch/$1 program=$2 log=$scratch/$1.log
  mkdir -p "$new"
  local status=0
  printf '%s\ny\n%s\ny\n\n\n' "$scratch/old" "$new" | "${runner[@]}" "$program" >"$log" 2>&1 || status=$?
  ((status == 0)) || fail "$program ended with status $status:"$'\n'"$(cat "$log")"
  grep -q 'Done!' "$log" || fail "$program did not finish the conversion"
}

# Fails unless every relative link of the Markdown pages installed under
# ROOT leads to a file under ROOT.
check_links() {
  local root=$1 page target resolved
  while IFS= read -r page; do
    while IFS= read -r target; do
      target=${target%%#*}
      if [[ -z $target || $target == *://* || $target == mailto:* ]]; then
        continue
      fi
      resolved=$(realpath -m "$(dirname "$page")/$target")
      [[ $resolved == "$root"/* && -e $resolved ]] ||
        fail "${page#"$root"/} links $target, which the package does not hold"
    done < <(grep -oE '\]\([^)]+\)' "$page" | sed 's/^](//; s/)$//')
  done < <(find "$root" -name '*.md')
  echo "The links of the installed pages lead to files of the package."
}

# Fails unless the README states what PROGRAM needs of the system's
# libraries: the symbol versions it names are, for each family the program
# asks for (GLIBC, GLIBCXX, CXXABI, GCC), the highest the program asks for
# and no other, and it says "glibc X or later" with the highest GLIBC_X.
check_stated_needs() {
  local program=$1 readme=$2 needed stated glibc
  needed=$(objdump -p "$program" |
    awk '/^Version References:/ { refs = 1; next } refs && NF == 0 { exit } refs && NF == 4 { print $4 }' |
    sort -V | awk -F_ '{ highest[$1] = $0 } END { for (family in highest) print highest[family] }' | sort)
  stated=$(grep -oE '\<(GLIBC|GLIBCXX|CXXABI|GCC)_[0-9][0-9.]*[0-9]' "$readme" | sort -u)
  [[ $needed == "$stated" ]] ||
    fail "the README names the symbol versions"$'\n'"$stated"$'\n'"but $program asks for"$'\n'"$needed"
  glibc=$(sed -n 's/^GLIBC_//p' <<<"$needed")
  [[ -n $glibc ]] || fail "$program asks for no version of glibc"
  tr -s ' \n' '  ' <"$readme" | grep -qF "glibc $glibc or later" ||
    fail "the README does not say \"glibc $glibc or later\", which $program needs"
  echo "The README names what $(basename "$program") needs: $(tr '\n' ' ' <<<"$needed")"
}

# The package that installed a file, under any of its names: with /usr
# merged, dpkg knows a library by /lib or /usr/lib, and by its real name or
# the symbolic link to it.
owner_of() {
  local real candidate owner
  real=$(realpath "$1")
  for candidate in "$1" "$real" "/usr$1" "${1#/usr}" "/usr$real" "${real#/usr}"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p') || true
    if [[ -n $owner ]]; then
      echo "$owner"
      return 0
    fi
  done
  return 1
}

# Builds the packages of PRESET again elsewhere and compares each file the
# patterns COMPARED name, relative to BUILD_DIR, with the second build's.
check_reproducible() {
  local preset=$1 compared=$2
  # The sources as they are in this tree (committed or not), without what the
  # builds and the demo wrote.
  local copy=$scratch/sources log=$scratch/second_build.log
  mkdir "$copy"
  tar -c --exclude=./build --exclude=./demo . | tar -x -C "$copy"
  echo "== a second build of the $preset packages in $copy"
  (
    cd "$copy"
    cmake --preset "$preset" -DSLCONVERT_TESTS=OFF -DSLCONVERT_STATIC_ANALYSIS=OFF
    cmake --build --preset "$preset"
    cpack --preset "$preset"
  ) >"$log" 2>&1 || fail "the second build failed:"$'\n'"$(tail -n 30 "$log")"
  local second=$copy/build/$preset file status=0
  # The patterns expand in the first build's directory.
  for file in $(cd "$build" && echo $compared); do
    if cmp "$build/$file" "$second/$file"; then
      echo "identical: $file"
    else
      status=1
    fi
  done
  ((status == 0)) || fail "two builds of the same sources made different files"
}

check_linux() {
  local deb tgz version
  deb=$(package_of .deb)
  tgz=$(package_of -linux-x86_64.tar.gz)
  version=$(dpkg-deb -f "$deb" Version)
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends
  lintian --pedantic --display-info --fail-on error,warning "$deb" || fail "lintian found errors or warnings in $deb"
  local doc=share/doc/slconvert
  local files=(bin/slconvert share/man/man1/slconvert.1.gz "$doc/README.md" "$doc/copyright"
    "$doc/changelog.gz" "$doc/docs/development.md" "$doc/docs/windows.md" "$doc/docs/performance.md")
  dpkg-deb -c "$deb" | expect_listed "${files[@]/#/usr/}"
  local root=$scratch/root
  dpkg -x "$deb" "$root"
  local program=$root/usr/bin/slconvert
  check_links "$root"
  check_stated_needs "$program" "$root/usr/$doc/README.md"

  echo "== $(basename "$tgz")"
  tar -tzf "$tgz" | expect_listed "${files[@]}"
  local archive=$scratch/archive
  mkdir "$archive"
  tar -xzf "$tgz" -C "$archive"
  local top
  top=$archive/$(basename "$tgz" .tar.gz)
  check_links "$archive"
  check_stated_needs "$top/bin/slconvert" "$top/$doc/README.md"

  # Every shared library the program needs comes from a package it depends on.
  local depends libraries library path owner
  depends=$(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/\n/g; s/ //g')
  libraries=$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')
  [[ -n $libraries ]] || fail "no shared library read from $program"
  while read -r library; do
    path=$(ldconfig -p | awk -v lib="$library" '$1 == lib && !seen++ { print $NF }')
    [[ -n $path ]] || fail "$library, needed by the program, is not on this system"
    owner=$(owner_of "$path") || fail "no package owns $path"
    grep -qxF "$owner" <<<"$depends" || fail "$library comes from $owner, which the package does not depend on"
  done <<<"$libraries"

  # The manual page carries the version and renders cleanly.
  local page=$scratch/slconvert.1
  gzip -dc "$root/usr/share/man/man1/slconvert.1.gz" >"$page"
  grep -q "^\.TH SLCONVERT 1 .*\"slconvert $version\"" "$page" || fail "manual page without version $version"
  ! grep -n '@[A-Z_]*@' "$page" || fail "manual page with an unreplaced variable"
  local warnings
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  [[ -z $warnings ]] || fail "manual page warnings: $warnings"

  # The changelog's latest entry is this version.
  local changelog=$scratch/changelog
  gzip -dc "$root/usr/share/doc/slconvert/changelog.gz" >"$changelog"
  local logged
  logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
  [[ $logged == "$version" ]] || fail "the changelog's latest entry is $logged, the package $version"

  make_demo
  convert_demo installed "$program"
  convert_demo built "$build/slconvert"
  # Each conversion keeps a backup named after the second it began.
  diff -r -x 'slconvert-backup-*' "$scratch/built" "$scratch/installed" ||
    fail "the installed program wrote other bytes"
  echo "The program from $(basename "$deb") converts a demo game as the build's program does."
  check_reproducible release "packages/*.deb packages/*.tar.gz"
}

check_windows() {
  local zip
  zip=$(package_of .zip)
  echo "== $(basename "$zip")"
  python3 -m zipfile -l "$zip" | awk 'NR > 1 { print $1 }' |
    expect_listed slconvert.exe README.txt LICENSE.txt
  python3 -m zipfile -l "$zip"

  local unpacked=$scratch/unpacked
  python3 -m zipfile -e "$zip" "$unpacked"
  local program
  program=$(find "$unpacked" -name slconvert.exe)
  [[ -n $program ]] || fail "no slconvert.exe unpacked from $zip"
  # The objdump the build found for its own programs' imports.
  local objdump
  objdump=$(sed -n 's/^CMAKE_OBJDUMP:[A-Z]*=//p' "$build/CMakeCache.txt")
  [[ -n $objdump ]] || fail "no CMAKE_OBJDUMP in $build/CMakeCache.txt"
  tools/check_dll_imports.sh "$objdump" "$program"
  runner=(tools/wine_server.sh run wine)
  # The help sends the reader to the README beside the program, the .zip
  # holding no manual page.
  local help
  help=$("${runner[@]}" "$program" --help)
  [[ $help == *"(see README.txt)."* && -f $(dirname "$program")/README.txt ]] ||
    fail "the help of the unpacked program names no README.txt beside it:"$'\n'"$help"
  make_demo
  convert_demo installed "$program"
  convert_demo built "$build/slconvert.exe"
  diff -r -x 'slconvert-backup-*' "$scratch/built" "$scratch/installed" ||
    fail "the unpacked program wrote other bytes"
  echo "The program from $(basename "$zip") converts a demo game under Wine as the build's program does."
  check_reproducible windows "packages/*.zip slconvert.exe"
}

suffix=
if [[ $platform == windows ]]; then
  suffix=.exe
fi
case "$platform" in
  linux) check_linux ;;
  windows) check_windows ;;
  *) fail "usage: $0 linux|windows BUILD_DIR" ;;
esac
