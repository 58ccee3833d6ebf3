#!/usr/bin/env bash
# Times what the backup costs a conversion from the command line: the largest
# game the 1.03 formats allow, with an ALIENS.DAT of SIZE random bytes,
# converted into an empty 2.05 directory (the backup keeps only its record)
# and into one that holds a converted game of that size, each set beside
# `cp -r` of the 1.03 game into an empty directory followed by `sync` of the
# copies, which waits for the same disk. Into the converted game twice: as
# the converter does it, moving the large ALIENS.DAT into the backup whole
# ("moved"), and with that file's permission bits made those no new file
# gets (0600), so that it is copied into the backup as the smaller files are
# ("copied"). The restore after each is timed too. Several rounds, the
# contenders taking turns in one order; dirty pages are written out before
# each run; medians.
#
#   bench/backup_bench.sh [BUILD_DIR] [ROUNDS] [DIRECTORY] [SIZE]
#
# BUILD_DIR defaults to build/release (slconvert and tools/make_demo_game in
# it), ROUNDS to 5, DIRECTORY (where the games are made; it needs about five
# times SIZE free) to $TMPDIR or /tmp, SIZE (as head -c takes it) to 1G.
set -euo pipefail

build=${1:-build/release}
rounds=${2:-5}
base=${3:-${TMPDIR:-/tmp}}
size=${4:-1G}
converter=$(realpath "$build/slconvert")
builder=$(realpath "$build/tools/make_demo_game")
[[ -x $converter && -x $builder ]] || {
  echo "no slconvert or make_demo_game in $build (build the release preset first)" >&2
  exit 2
}
work=$(realpath "$(mktemp -d "$base/backup-bench-XXXXXX")")
trap 'rm -rf "$work"' EXIT

# The records of the largest game; ALIENS.DAT of random bytes, which no file
# system stores as holes.
declare -A full_size=(
  [SLDATA.DAT]=$((1702 * 126)) [SHIPFILE.DAT]=$((152 * 115)) [GALABANK.DAT]=$((151 * 6))
  [TRAVELS.DAT]=$((152 * 132)) [AVOIDS.DAT]=$((152 * 132)) [FERRENGI.DAT]=$((45 * 70))
  [SLCORP.DAT]=4096
)
old=$work/old
mkdir "$old"
"$builder" "$old" --seed 1 >/dev/null
for name in "${!full_size[@]}"; do
  file=$old/$name
  (($(stat -c %s "$file") >= full_size[$name])) || truncate -s "${full_size[$name]}" "$file"
done
head -c "$size" /dev/urandom >"$old/ALIENS.DAT"
# The 2.05 directories holding a converted game of the largest size, and no
# backup; in copied, ALIENS.DAT of bits a new file does not get.
for full in "$work/moved" "$work/copied"; do
  mkdir "$full"
  "$converter" -q "$old" "$full"
  rm -r "$full"/slconvert-backup-*
done
chmod 600 "$work/copied/ALIENS.DAT"
echo "ALIENS.DAT: $(stat -c %s "$old/ALIENS.DAT") bytes; the converted 2.05 game: $(du -sk "$work/moved" | cut -f1) KiB"

now_us() { echo "${EPOCHREALTIME/./}"; }

# Runs one contender and prints its time in microseconds.
run() {
  local target
  case $1 in
    cp+sync | empty) target=$work/$1 && rm -rf "$target" && mkdir "$target" ;;
  esac
  sync
  local start end
  start=$(now_us)
  case $1 in
    cp+sync) cp -r "$old"/. "$work/cp+sync" && sync "$work/cp+sync"/* "$work/cp+sync" ;;
    empty) "$converter" -q "$old" "$work/empty" ;;
    moved | copied) "$converter" -q "$old" "$work/$1" ;;
    restore-moved) "$converter" -q --restore "$work/moved" ;;
    restore-copied) "$converter" -q --restore "$work/copied" ;;
  esac
  end=$(now_us)
  echo $((end - start))
}

ms() { awk -v us="$1" 'BEGIN { printf "%.0f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Each contender has its rounds in a block of its own, after a warm-up run,
# each restore right after the conversion it undoes: so that every
# contender writes onto blocks that its own earlier output freed (removed,
# or moved back over), as blocks written before and blocks never written
# cost very differently on a virtual machine's disk, and one contender's
# freed blocks would otherwise go to the next.
blocks=("cp+sync" "empty" "moved restore-moved" "copied restore-copied")
contenders=(moved restore-moved copied restore-copied empty cp+sync)
declare -A times
echo "$rounds rounds in $work (times in ms)"
for block in "${blocks[@]}"; do
  read -ra members <<<"$block"
  for c in "${members[@]}"; do run "$c" >/dev/null; done # warm-up, not counted
  for ((r = 1; r <= rounds; r++)); do
    for c in "${members[@]}"; do times[$c]+="$(run "$c") "; done
  done
  for c in "${members[@]}"; do
    printf '%-15s' "$c"
    for t in ${times[$c]}; do printf ' %6s' "$(ms "$t")"; done
    echo
  done
done
declare -A med
for c in "${contenders[@]}"; do med[$c]=$(tr ' ' '\n' <<<"${times[$c]}" | sed '/^$/d' | median); done
echo "medians:"
for c in "${contenders[@]}"; do printf '  %-15s %6s\n' "$c" "$(ms "${med[$c]}")"; done
"$converter" -q "$old" "$work/copied"
echo "the backup on disk: $(du -sk "$work"/copied/slconvert-backup-* | cut -f1) KiB (copied)"
echo "into an empty 2.05 directory / (cp -r + sync)        = $(ratio "${med[empty]}" "${med[cp+sync]}") (goal: at most 2)"
echo "into a converted game, moved / (cp -r + sync)        = $(ratio "${med[moved]}" "${med[cp+sync]}") (goal: at most 3)"
echo "into a converted game, copied / (cp -r + sync)       = $(ratio "${med[copied]}" "${med[cp+sync]}")"
echo "restores: moved / (cp -r + sync) = $(ratio "${med[restore-moved]}" "${med[cp+sync]}"), copied / (cp -r + sync) = $(ratio "${med[restore-copied]}" "${med[cp+sync]}")"
