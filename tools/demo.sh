#!/usr/bin/env bash
# Builds the converter and a demo 1.03 game, then starts the converter on it.
# Usage: tools/demo.sh [--damage PERCENT]   (a damaged game converts too)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target slconvert make_demo_game >/dev/null
demo=$PWD/demo
rm -rf "$demo"
mkdir -p "$demo/old" "$demo/new"
build/release/tools/make_demo_game "$demo/old" --seed 1 "$@"
cat <<MSG

A demo 1.03 game is in     $demo/old
An empty 2.05 directory:   $demo/new

At the first question type  $demo/old  then Enter, and Y to confirm.
At the second question type $demo/new  then Enter, and Y to confirm.
MSG
if [ -t 0 ] && [ -t 1 ]; then
  read -r -p "Press Enter to start the converter. " _
  exec build/release/slconvert
fi
echo "Not on a terminal: run build/release/slconvert yourself, or see SCRIPTED USE in man -l build/release/slconvert.1"
