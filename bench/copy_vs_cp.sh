#!/usr/bin/env bash
# Times the converter's byte copy (copy_bench) against cp on one 64 MiB file,
# side by side in one run: the contenders take turns, in alternating order,
# for several rounds, each onto a destination that does not exist yet.
#
#   bench/copy_vs_cp.sh [COPY_BENCH] [ROUNDS] [DIRECTORY]
#
# COPY_BENCH defaults to build/release/bench/copy_bench, ROUNDS to 9 and
# DIRECTORY (where the files are made) to $TMPDIR or /tmp.
#
# The byte copy makes the destination durable (fdatasync) before it closes
# it; cp does not. So both are timed twice: the byte copy as the converter
# runs it and with that wait left out (copy_bench --no-sync), cp plain and
# followed by "sync --data" on the copy, which waits for the same thing.
set -euo pipefail

bench=${1:-build/release/bench/copy_bench}
rounds=${2:-9}
base=${3:-${TMPDIR:-/tmp}}
size=$((64 << 20))

[[ -x $bench ]] || { echo "no copy_bench at $bench (build the release preset first)" >&2; exit 2; }
work=$(mktemp -d "$base/copy-vs-cp-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/OLD" "$work/NEW"
head -c "$size" /dev/urandom >"$work/OLD/ALIENS.DAT"
source_file=$work/OLD/ALIENS.DAT
target_file=$work/NEW/ALIENS.DAT

now_us() { echo "${EPOCHREALTIME/./}"; }

# Runs one contender onto a fresh destination and prints its time in
# microseconds. Dirty pages of earlier rounds are written out first, so that
# no contender pays for another's.
run() {
  rm -f "$target_file"
  sync
  local start end
  start=$(now_us)
  case $1 in
    copy_bench) "$bench" "$work/OLD/" "$work/NEW/" ALIENS.DAT ;;
    no-sync) "$bench" --no-sync "$work/OLD/" "$work/NEW/" ALIENS.DAT ;;
    cp) cp "$source_file" "$target_file" ;;
    cp+sync) cp "$source_file" "$target_file" && sync --data "$target_file" ;;
  esac
  end=$(now_us)
  cmp -s "$source_file" "$target_file" || { echo "$1 made a wrong copy" >&2; exit 1; }
  echo $((end - start))
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

contenders=(copy_bench cp+sync no-sync cp)
declare -A times
for c in "${contenders[@]}"; do run "$c" >/dev/null; done  # warm-up, not counted

echo "64 MiB copy, $rounds rounds, in $work (times in ms)"
printf '%-6s %12s %12s %12s %12s\n' round "${contenders[@]}"
for ((r = 1; r <= rounds; r++)); do
  order=("${contenders[@]}")
  if ((r % 2 == 0)); then order=(cp no-sync cp+sync copy_bench); fi
  declare -A this
  for c in "${order[@]}"; do
    this[$c]=$(run "$c")
    times[$c]+="${this[$c]} "
  done
  printf '%-6s' "$r"
  for c in "${contenders[@]}"; do printf ' %12s' "$(ms "${this[$c]}")"; done
  echo
done

declare -A med
for c in "${contenders[@]}"; do med[$c]=$(tr ' ' '\n' <<<"${times[$c]}" | sed '/^$/d' | median); done
printf '%-6s' median
for c in "${contenders[@]}"; do printf ' %12s' "$(ms "${med[$c]}")"; done
echo
echo "durable copies:  copy_bench / (cp + sync --data) = $(ratio "${med[copy_bench]}" "${med[cp+sync]}")"
echo "copies alone:    copy_bench --no-sync / cp        = $(ratio "${med[no-sync]}" "${med[cp]}")"
echo "(copy_bench / plain cp = $(ratio "${med[copy_bench]}" "${med[cp]}"): the difference is the wait for the disk)"
