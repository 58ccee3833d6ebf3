#!/usr/bin/env bash
# Static analysis of the converter's sources: clang-tidy with the project's
# .clang-tidy, cppcheck, a check that every C++ file is formatted as
# .clang-format says, or one that the modules of src/ include only those
# before them and no two files include each other (tools/check_includes.py).
# Usage: static_analysis.sh clang-tidy|cppcheck|clang-format|includes BUILD_DIR
#
# clang-tidy and cppcheck read the program's and the tools' sources that the
# build compiles (its compile_commands.json), so another platform's sources are
# left out; every finding and every failure of the tool is printed.
set -euo pipefail
tool=$1
build=$(realpath "$2")
cd "$(dirname "$0")/.."

# Sets sources to the built sources under src/ and tools/; none is a failure,
# not a clean result.
read_built_sources() {
  local list
  list=$(python3 - "$build/compile_commands.json" "$PWD" <<'PY'
import json, os, sys
root = sys.argv[2]
files = {os.path.relpath(entry["file"], root) for entry in json.load(open(sys.argv[1]))}
print("\n".join(sorted(f for f in files if f.startswith(("src/", "tools/")))))
PY
  )
  mapfile -t sources <<<"$list"
  if [[ -z $list ]]; then
    echo "$tool: no sources of src/ or tools/ in $build/compile_commands.json" >&2
    exit 1
  fi
}

case "$tool" in
  clang-tidy)
    read_built_sources
    log=$build/clang-tidy.log
    status=0
    printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 ||
      status=$?
    # Without the counts of the warnings suppressed in system headers.
    grep -vE '^[0-9]+ warnings? generated\.$' "$log" || true
    if ((status != 0)) || grep -qE '(warning|error):' "$log"; then
      echo "clang-tidy: findings or failures above (exit status $status)"
      exit 1
    fi
    ;;
  cppcheck)
    read_built_sources
    cppcheck --enable=warning,performance,portability --std=c++20 --inline-suppr \
      --error-exitcode=1 --quiet -I src -I "$build/generated" "${sources[@]}"
    ;;
  includes)
    python3 tools/check_includes.py .
    echo "includes: clean"
    exit 0
    ;;
  clang-format)
    mapfile -t sources < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
      find src tests tools bench -name '*.cpp' -o -name '*.h')
    if ! clang-format --dry-run -Werror "${sources[@]}"; then
      echo "clang-format: the files above are not formatted; run clang-format -i on them"
      exit 1
    fi
    ;;
  *)
    echo "unknown tool $tool" >&2
    exit 2
    ;;
esac
echo "$tool: clean (${#sources[@]} files)"
