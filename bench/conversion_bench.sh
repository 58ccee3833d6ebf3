#!/usr/bin/env bash
# Benchmarks one whole conversion of the largest game the 1.03 formats allow:
# every record of every 1.03 file present, and every 2.05 file already of full
# size (as a second conversion into the same directory finds them). Measures
#
#   1. wall time, several rounds, median (hyperfine when installed, else a
#      loop of our own);
#   2. system calls, with strace: the summary of `strace -c -f` and the calls
#      put in groups by syscall_counts.py, the file calls set beside the
#      least the conversion can make, and for a conversion into an empty 2.05
#      directory the file and backup calls against their goal (at most 600);
#   3. peak resident size (/usr/bin/time -v when present, else wait4 from
#      python3);
#   4. against copying the same bytes durably: a conversion into an empty
#      2.05 directory and `cp -r OLD COPY && sync -d COPY/*` into an empty
#      one, taking turns in one run, ROUNDS rounds each, medians and their
#      ratio (goal: at most 1.5).
#
#   bench/conversion_bench.sh [BUILD_DIR] [ROUNDS] [DIRECTORY]
#
# BUILD_DIR defaults to build/release (slconvert and tools/make_demo_game in
# it), ROUNDS to 15, DIRECTORY (where the games are made) to $TMPDIR or /tmp.
#
# The dialog upper-cases the directories it is given, so the run is made
# twice: once with the directories typed as a user on this system types them,
# absolute and in lower case ("typed": no component is spelled as the file
# system spells it, every one is looked up ignoring case), and once from the
# game's own directory with relative names that are spelled in upper case on
# disk ("exact"). The system calls are also counted for a first conversion
# into an empty 2.05 directory, typed as in "typed" ("first": every 2.05 file
# is created). Wall time and resident size are also taken of a run that quits
# at the 2.05 question ("quit"), for the share of process start and dialog.
set -euo pipefail

build=${1:-build/release}
rounds=${2:-15}
base=${3:-${TMPDIR:-/tmp}}
converter=$(realpath "$build/slconvert")
builder=$(realpath "$build/tools/make_demo_game")
here=$(dirname "$(realpath "$0")")

[[ -x $converter && -x $builder ]] || {
  echo "no slconvert or make_demo_game in $build (build the release preset first)" >&2
  exit 2
}
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 2; }
work=$(realpath "$(mktemp -d "$base/conversion-bench-XXXXXX")")
trap 'rm -rf "$work"' EXIT

# The largest game and the 2.05 files it fills (make_game, check_target).
# shellcheck source=bench/largest_game.sh
source "$here/largest_game.sh"

# The games, identical; answers.txt holds the dialog's answers for each.
mkdir -p "$work/typed" "$work/exact" "$work/first"
make_game "$work/typed/old"
make_game "$work/exact/OLD"
make_game "$work/first/old"
printf '%s\ny\n%s\ny\n\n\n' "$work/typed/old" "$work/typed/new" >"$work/typed/answers.txt"
printf '%s\ny\n%s\ny\n\n\n' OLD NEW >"$work/exact/answers.txt"
printf '%s\ny\n%s\ny\n\n\n' "$work/first/old" "$work/first/new" >"$work/first/answers.txt"
mkdir -p "$work/typed/new" "$work/exact/NEW" "$work/first/new"
# For comparison, a run that quits at the 2.05 question: process start and
# dialog only, no file opened.
mkdir -p "$work/quit"
printf '%s\ny\nQ\n\n' OLD >"$work/quit/answers.txt"

# Runs one conversion of the game in $1 (its directory is the current one).
convert() { (cd "$1" && "$converter" <answers.txt >output.txt); }

for game in typed exact; do
  convert "$work/$game"  # fills the 2.05 directory: every later run finds full files
  convert "$work/$game"
  grep -q 'Done! Your 1.03 game is now moved to a 2.05 game' "$work/$game/output.txt" || {
    echo "the $game conversion did not finish" >&2
    exit 1
  }
done
check_target "$work/typed/new"
check_target "$work/exact/NEW"
for name in "${!full_target_size[@]}"; do
  cmp -s "$work/typed/new/$name" "$work/exact/NEW/$name" || {
    echo "the two conversions wrote different $name" >&2
    exit 1
  }
done

echo "== Game"
echo "1.03 files (bytes):"
for name in SLDATA.DAT SHIPFILE.DAT GALABANK.DAT TRAVELS.DAT AVOIDS.DAT FERRENGI.DAT ALIENS.DAT SLCORP.DAT; do
  printf '  %-13s %8s\n' "$name" "$(size_of "$work/exact/OLD/$name")"
done
echo "2.05 files before each timed run (bytes):"
for name in SLCFIG.DAT SLUSER.DAT SLSHIP.DAT SLSECT.DAT SLPORT.DAT SLPLAN.DAT FERRENGI.DAT ALIENS.DAT SLCORP.DAT; do
  printf '  %-13s %8s\n' "$name" "$(size_of "$work/exact/NEW/$name")"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo
echo "== Wall time ($rounds rounds; dirty pages written out before each)"
if command -v hyperfine >/dev/null; then
  hyperfine --style basic --warmup 3 --runs "$rounds" --prepare sync \
    --export-json "$work/times.json" \
    -n typed "cd '$work/typed' && '$converter' <answers.txt >/dev/null" \
    -n exact "cd '$work/exact' && '$converter' <answers.txt >/dev/null" \
    -n quit "cd '$work/quit' && '$converter' <answers.txt >/dev/null"
  python3 - "$work/times.json" <<'EOF'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print(f"{result['command']}: median {result['median'] * 1000:.1f} ms, "
          f"min {result['min'] * 1000:.1f} ms, max {result['max'] * 1000:.1f} ms")
EOF
else
  now_us() { echo "${EPOCHREALTIME/./}"; }
  for game in typed exact quit; do
    times=()
    for ((r = 0; r < rounds; r++)); do
      sync
      start=$(now_us)
      convert "$work/$game"
      times+=($(($(now_us) - start)))
    done
    printf '%s\n' "${times[@]}" | median | awk -v g="$game" '{ printf "%s: median %.1f ms\n", g, $1 / 1000 }'
  done
fi

echo
echo "== System calls"
# The least the conversion can do with its files (docs/performance.md): one
# open and one close per file opened (the travels and avoids files in the
# scratch slot share the opens of their own slots), one read of each 1.03
# record file and of the configuration record, one write of each 2.05 record
# file, and the byte copies in blocks of 1 MiB, where the read that returns
# less than a block tells where the file ends.
block=$((1 << 20))
copy_reads=0 copy_writes=0
for name in ALIENS.DAT SLCORP.DAT; do
  bytes=$(size_of "$work/exact/OLD/$name")
  copy_reads=$((copy_reads + bytes / block + 1))
  copy_writes=$((copy_writes + (bytes + block - 1) / block))
done
opens=$((12 + 1 + 2 + 2 * 2))
reads=$((6 + 1 + copy_reads))
writes=$((7 + copy_writes))
least=("openat=$opens" "close=$opens" "pread64=$reads" "pwrite64=$writes")
echo "least file calls: ${least[*]}"
# "first" starts each traced run with an empty 2.05 directory.
empty_first_target() { rm -rf "$work/first/new/"*; }
for game in typed exact first; do
  echo "-- $game: strace -c -f"
  empty_first_target
  (cd "$work/$game" && strace -f -c -o "$work/$game.summary" "$converter" <answers.txt >/dev/null)
  cat "$work/$game.summary"
  echo "-- $game: calls by group (strace -f -y, bench/syscall_counts.py)"
  empty_first_target
  (cd "$work/$game" && strace -f -y -o "$work/$game.trace" "$converter" <answers.txt >/dev/null)
  python3 "$here/syscall_counts.py" "$work/$game.trace" "$work/$game" "${least[@]}" |
    tee "$work/$game.counts"
done
calls=$(sed -n 's/^file and backup calls: //p' "$work/first.counts")
echo "into an empty 2.05 directory (first): $calls file and backup calls (goal: at most 600)"

echo
echo "== Peak resident size (5 runs, median)"
for game in typed exact quit; do
  sizes=()
  for ((r = 0; r < 5; r++)); do
    if [[ -x /usr/bin/time ]]; then
      (cd "$work/$game" && /usr/bin/time -v -o "$work/rusage.txt" "$converter" <answers.txt >/dev/null)
      sizes+=("$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/rusage.txt")")
    else
      sizes+=("$(cd "$work/$game" && python3 -c '
import os, subprocess, sys
with open("answers.txt") as answers:
    child = subprocess.Popen([sys.argv[1]], stdin=answers, stdout=subprocess.DEVNULL)
    _, _, usage = os.wait4(child.pid, 0)
print(usage.ru_maxrss)' "$converter")")
    fi
  done
  printf '%s\n' "${sizes[@]}" | median |
    awk -v g="$game" -v all="${sizes[*]}" '{ printf "%s: %d KiB = %.2f MiB (runs: %s KiB; goal: under 8 MiB)\n", g, $1, $1 / 1024, all }'
done

echo
echo "== Against cp -r + sync ($rounds rounds each, taking turns; dirty pages written out before each)"
# Into an empty 2.05 directory each time (named as in exact), against
# copying the 1.03 game into an empty directory and waiting for its files to
# reach the disk: the floor for moving those bytes durably. Each timed
# command runs in a subshell of its own, as in the timing loop above.
mkdir -p "$work/floor"
now_us() { echo "${EPOCHREALTIME/./}"; }
converted=() copied=()
for ((r = 0; r < rounds; r++)); do
  for contender in convert copy; do
    if [[ $contender == convert ]]; then
      rm -rf "$work/exact/NEW" && mkdir "$work/exact/NEW"
    else
      rm -rf "$work/floor/COPY"
    fi
    sync
    start=$(now_us)
    if [[ $contender == convert ]]; then
      (cd "$work/exact" && "$converter" <answers.txt >/dev/null)
      converted+=($(($(now_us) - start)))
    else
      (cp -r "$work/exact/OLD" "$work/floor/COPY" && sync -d "$work/floor/COPY"/*)
      copied+=($(($(now_us) - start)))
    fi
  done
done
check_target "$work/exact/NEW"
cmp -s <(cd "$work/exact/OLD" && cat ./*) <(cd "$work/floor/COPY" && cat ./*) || {
  echo "the copy differs from the 1.03 game" >&2
  exit 1
}
convert_median=$(printf '%s\n' "${converted[@]}" | median)
copy_median=$(printf '%s\n' "${copied[@]}" | median)
awk -v c="$convert_median" -v f="$copy_median" 'BEGIN {
  printf "conversion into an empty 2.05 directory: median %.1f ms\n", c / 1000
  printf "cp -r + sync -d: median %.1f ms\n", f / 1000
  printf "ratio: %.2f (goal: at most 1.5)\n", c / f
}'
