#!/usr/bin/env bash
# Static analysis of the converter's sources: clang-tidy with the project's
# .clang-tidy, or cppcheck. Usage: static_analysis.sh clang-tidy|cppcheck BUILD_DIR
set -euo pipefail
tool=$1
build=$2
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files 'src/*.cpp' 'tools/*.cpp' 2>/dev/null || find src tools -name '*.cpp')
case "$tool" in
  clang-tidy)
    printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null |
      tee "$build/clang-tidy.log"
    ! grep -qE '(warning|error):' "$build/clang-tidy.log"
    ;;
  cppcheck)
    cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
      --error-exitcode=1 --quiet -I src "${sources[@]}"
    ;;
  *)
    echo "unknown tool $tool" >&2
    exit 2
    ;;
esac
echo "$tool: clean"
