# shellcheck shell=bash
# The largest game the 1.03 formats allow, for the benchmarks that convert
# it: every record of every 1.03 file present (the demo builder's game, each
# file extended with empty records to its full size), and the lengths of the
# 2.05 files it fills. Sourced by a script that sets builder to
# make_demo_game.

# Record lengths and record counts of the largest game.
declare -A full_size=(
  [SLDATA.DAT]=$((1702 * 126)) [SHIPFILE.DAT]=$((152 * 115)) [GALABANK.DAT]=$((151 * 6))
  [TRAVELS.DAT]=$((152 * 132)) [AVOIDS.DAT]=$((152 * 132)) [FERRENGI.DAT]=$((45 * 70))
  [ALIENS.DAT]=4096 [SLCORP.DAT]=4096
)
declare -A full_target_size=(
  [SLCFIG.DAT]=354 [SLUSER.DAT]=$((152 * 1426)) [SLSHIP.DAT]=$((152 * 156))
  [SLSECT.DAT]=$((1001 * 128)) [SLPORT.DAT]=$((401 * 120)) [SLPLAN.DAT]=$((151 * 172))
  [FERRENGI.DAT]=$((41 * 76)) [ALIENS.DAT]=4096 [SLCORP.DAT]=4096
)

size_of() { stat -c %s "$1"; }

# A 1.03 game in directory $1 from the demo builder, each file extended with
# zero bytes (an empty record) to its full size where the builder wrote less.
make_game() {
  mkdir -p "$1"
  "$builder" "$1" --seed 1
  for name in "${!full_size[@]}"; do
    local file=$1/$name
    (($(size_of "$file") >= full_size[$name])) || truncate -s "${full_size[$name]}" "$file"
  done
}

# Fails the script unless every 2.05 file in directory $1 is at full size.
check_target() {
  for name in "${!full_target_size[@]}"; do
    local file=$1/$name
    if [[ ! -f $file ]] || (($(size_of "$file") < full_target_size[$name])); then
      echo "$file is missing or short after the conversion" >&2
      exit 1
    fi
  done
}
