#!/usr/bin/env bash
# Runs a Windows test program under Wine with a console, as the console tests
# need one: Wine gives a program a console when it runs in a terminal, so the
# program runs in the 80x25 pseudo-terminal of script (util-linux), its
# standard output through a pipe so that the test's report is not drawn on
# the console. Listing the tests (ctest's test discovery) needs no
# console and runs plain. Wine runs through tools/wine_server.sh run, as every
# Windows program of the tests does.
# Usage: tools/wine_console.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
wine=("$(cd "$(dirname "$0")" && pwd)/wine_server.sh" run wine)
for argument in "$@"; do
  if [[ $argument == --gtest_list_tests ]]; then
    exec "${wine[@]}" "$@"
  fi
done
# Nothing is typed into the terminal: the tests write their keys into the
# console's input.
command="stty rows 25 cols 80 && set -o pipefail && $(printf '%q ' "${wine[@]}" "$@") | cat"
SHELL=/bin/bash exec script --quiet --return --command "$command" /dev/null </dev/null
