#!/usr/bin/env bash
# Times the Windows build's conversion of the largest game the 1.03 formats
# allow under Wine (tools/wine_server.sh run, the server started first with
# tools/wine_server.sh start): `slconvert.exe -q OLD NEW` into an empty 2.05
# directory, ROUNDS rounds, median, against the same program's start alone
# (`slconvert.exe --version`) taking turns with it.
#
#   bench/wine_conversion_bench.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR] [ROUNDS] [DIRECTORY]
#
# WINDOWS_BUILD_DIR defaults to build/windows (slconvert.exe in it),
# LINUX_BUILD_DIR to build/release (tools/make_demo_game, which makes the
# game), ROUNDS to 15, DIRECTORY (where the game is made) to $TMPDIR or /tmp.
set -euo pipefail

windows=${1:-build/windows}
linux=${2:-build/release}
rounds=${3:-15}
base=${4:-${TMPDIR:-/tmp}}
here=$(dirname "$(realpath "$0")")
wine_server=$(realpath "$here/../tools/wine_server.sh")
program=$(realpath "$windows/slconvert.exe")
builder=$(realpath "$linux/tools/make_demo_game")
[[ -f $program && -x $builder ]] || {
  echo "no slconvert.exe in $windows or make_demo_game in $linux (build the windows and release presets first)" >&2
  exit 2
}
export WINEPREFIX=${WINEPREFIX:-$(realpath "$here/..")/build/wine}
work=$(realpath "$(mktemp -d "$base/wine-conversion-bench-XXXXXX")")
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/largest_game.sh
source "$here/largest_game.sh"
make_game "$work/OLD" >/dev/null

cd "$work"
run() { "$wine_server" run wine "$program" "$@"; }
# Once first, so that every timed run finds Wine's files in the page cache.
mkdir NEW
run -q OLD NEW >/dev/null
check_target NEW
rm -rf NEW

now_us() { echo "${EPOCHREALTIME/./}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
converted=() started=()
for ((r = 0; r < rounds; r++)); do
  mkdir NEW
  sync
  start=$(now_us)
  run -q OLD NEW >/dev/null
  converted+=($(($(now_us) - start)))
  check_target NEW
  rm -rf NEW
  start=$(now_us)
  run --version >/dev/null
  started+=($(($(now_us) - start)))
done
convert_median=$(printf '%s\n' "${converted[@]}" | median)
start_median=$(printf '%s\n' "${started[@]}" | median)
awk -v c="$convert_median" -v s="$start_median" -v r="$rounds" 'BEGIN {
  printf "under Wine, %d rounds: conversion into an empty 2.05 directory median %.3f s (goal: at most 0.15 s)\n", r, c / 1e6
  printf "the program started alone (--version): median %.3f s; the conversion beyond it: %.3f s\n", s / 1e6, (c - s) / 1e6
}'
