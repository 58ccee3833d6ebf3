#!/usr/bin/env bash
# Benchmarks a dry run against a real run of a game whose "ALIENS.DAT" is a
# 3 GiB sparse file: the byte copy of a dry run reads the whole source through
# but keeps nothing of it, so its peak resident size stays that of a small
# game. Measures wall time and peak resident size (/usr/bin/time) of each,
# several rounds taking turns, median, and checks that the dry run's report
# and summary are those of the real run.
#
#   bench/dry_run_bench.sh [BUILD_DIR] [ROUNDS] [DIRECTORY] [SIZE]
#
# BUILD_DIR defaults to build/release, ROUNDS to 5, DIRECTORY (where the game
# is made; it needs SIZE free for the real run's copy) to $TMPDIR or /tmp,
# SIZE (of "ALIENS.DAT", as truncate takes it) to 3G. Dirty pages are written
# out before each run.
set -euo pipefail

build=${1:-build/release}
rounds=${2:-5}
base=${3:-${TMPDIR:-/tmp}}
size=${4:-3G}
converter=$(realpath "$build/slconvert")
builder=$(realpath "$build/tools/make_demo_game")
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is needed" >&2; exit 2; }
[[ -x $converter && -x $builder ]] || {
  echo "no slconvert or make_demo_game in $build (build the release preset first)" >&2
  exit 2
}
work=$(realpath "$(mktemp -d "$base/dry-run-bench-XXXXXX")")
trap 'rm -rf "$work"' EXIT

# A damaged game, so that the report has lines to compare.
mkdir "$work/old"
"$builder" "$work/old" --seed 1 --damage 30 >/dev/null
truncate -s "$size" "$work/old/ALIENS.DAT"
mkdir "$work/new"
echo "ALIENS.DAT: $(stat -c %s "$work/old/ALIENS.DAT") bytes, $(du -k "$work/old/ALIENS.DAT" | cut -f1) KiB on disk"

# Runs the converter with the arguments given and prints "SECONDS KIB": its
# wall time and peak resident size, as /usr/bin/time tells them (a small
# program that starts the converter, so that the size is the converter's).
measure() {
  sync
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$converter" "$@" >/dev/null
  cat "$work/time.txt"
}

# The first real run fills the 2.05 directory; every measured run then finds
# it converted. Each real run keeps what it replaces in a backup folder
# ("ALIENS.DAT" moved in, the copy written fresh); the folder is removed
# after it, so that every real run finds the same directory and the moved
# copies do not pile up on the disk.
"$converter" -q "$work/old" "$work/new"
drop_backups() { rm -rf "$work"/new/slconvert-backup-*; }
drop_backups

# The reports and summaries of one run of each kind; the summaries differ in
# the line that says what was converted ("Dry run: converted ... in memory")
# and in the backup's lines (the dry run's plan, the real run's folder).
"$converter" -n --report="$work/dry.tsv" "$work/old" "$work/new" 2>"$work/dry.summary"
"$converter" --report="$work/real.tsv" "$work/old" "$work/new" 2>"$work/real.summary"
drop_backups
cmp "$work/dry.tsv" "$work/real.tsv" || { echo "the reports differ" >&2; exit 1; }
summary() {
  awk '/^Backup: / { backup = 1; next } backup && /^  / { next } { backup = 0 }
       !/^(Dry run: |Converted )/' "$1"
}
diff <(summary "$work/dry.summary") <(summary "$work/real.summary") || {
  echo "the summaries differ" >&2
  exit 1
}
echo "reports identical: $(wc -l <"$work/dry.tsv") lines; summaries alike:"
grep '^\(Files\|Records\|Values\)' "$work/real.summary" | sed 's/^/  /' 

dry=() real=()
for ((r = 0; r < rounds; r++)); do
  dry+=("$(measure -q -n "$work/old" "$work/new")")
  real+=("$(measure -q "$work/old" "$work/new")")
  drop_backups
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
report() {
  local name=$1
  shift
  local seconds kib
  seconds=$(printf '%s\n' "$@" | cut -d' ' -f1 | median)
  kib=$(printf '%s\n' "$@" | cut -d' ' -f2 | median)
  printf '%-8s median of %d: %6.2f s, peak resident %6d KiB = %.2f MiB (runs: %s)\n' \
    "$name" "$rounds" "$seconds" "$kib" "$(echo "$kib / 1024" | bc -l)" "$(printf '%s; ' "$@")"
  echo "$seconds" >"$work/$name.seconds"
}
report dry "${dry[@]}"
report real "${real[@]}"
echo "dry / real wall time: $(echo "$(cat "$work/dry.seconds") / $(cat "$work/real.seconds")" | bc -l | cut -c1-4) (goal: at most 1.5); dry peak goal: under 8 MiB"
