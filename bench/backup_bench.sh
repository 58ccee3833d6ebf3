#!/usr/bin/env bash
# Times what the backup costs a conversion from the command line: the largest
# game the 1.03 formats allow, with an ALIENS.DAT of SIZE random bytes,
# converted into an empty 2.05 directory (the backup keeps only its record)
# and into one that holds a converted game of that size (the backup keeps a
# copy of every 2.05 file, ALIENS.DAT among them), each set beside
# `cp -r` of the 1.03 game into an empty directory followed by `sync` of the
# copies, which waits for the same disk. The restore of the second is timed
# too. Several rounds, the contenders taking turns in alternating order;
# dirty pages are written out before each run; medians.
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
# The 2.05 directory holding a converted game of the largest size.
full=$work/full
mkdir "$full"
"$converter" -q "$old" "$full"
rm -r "$full"/slconvert-backup-* # a converted game, and no backup
echo "ALIENS.DAT: $(stat -c %s "$old/ALIENS.DAT") bytes; the 2.05 game into full: $(du -sk "$full" | cut -f1) KiB"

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
    full) "$converter" -q "$old" "$full" ;;
    restore) "$converter" -q --restore "$full" ;;
  esac
  end=$(now_us)
  echo $((end - start))
}

ms() { awk -v us="$1" 'BEGIN { printf "%.0f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# restore always follows full, which it undoes.
contenders=(cp+sync empty full restore)
declare -A times
for c in "${contenders[@]}"; do run "$c" >/dev/null; done # warm-up, not counted
kept=0
echo "$rounds rounds in $work (times in ms)"
printf '%-6s %10s %10s %10s %10s\n' round "${contenders[@]}"
for ((r = 1; r <= rounds; r++)); do
  order=("${contenders[@]}")
  if ((r % 2 == 0)); then order=(full restore empty cp+sync); fi
  declare -A this
  for c in "${order[@]}"; do
    this[$c]=$(run "$c")
    times[$c]+="${this[$c]} "
    if [[ $c == full ]]; then
      kept=$(du -sk "$full"/slconvert-backup-* | cut -f1)
    fi
  done
  printf '%-6s' "$r"
  for c in "${contenders[@]}"; do printf ' %10s' "$(ms "${this[$c]}")"; done
  echo
done
declare -A med
for c in "${contenders[@]}"; do med[$c]=$(tr ' ' '\n' <<<"${times[$c]}" | sed '/^$/d' | median); done
printf '%-6s' median
for c in "${contenders[@]}"; do printf ' %10s' "$(ms "${med[$c]}")"; done
echo
echo "backup of the converted game: $kept KiB on disk"
echo "into an empty 2.05 directory / (cp -r + sync)      = $(ratio "${med[empty]}" "${med[cp+sync]}") (goal: at most 2)"
echo "into a converted game of this size / (cp -r + sync) = $(ratio "${med[full]}" "${med[cp+sync]}") (goal: at most 3)"
echo "its restore / (cp -r + sync)                       = $(ratio "${med[restore]}" "${med[cp+sync]}")"
