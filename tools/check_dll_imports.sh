#!/usr/bin/env bash
# Checks that Windows programs need no DLL but the system's KERNEL32 and
# msvcrt, as a static MinGW-w64 link makes them: a program that needs the
# compiler's runtime DLLs does not start on a machine without them.
# Usage: check_dll_imports.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
  mapfile -t dlls < <("$objdump" -p "$program" | awk '/DLL Name:/ { print $3 }')
  if ((${#dlls[@]} == 0)); then
    echo "$program: no imports read" >&2
    status=1
  fi
  echo "$(basename "$program"): ${dlls[*]}"
  for dll in "${dlls[@]}"; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll) ;;
      *)
        echo "  needs $dll" >&2
        status=1
        ;;
    esac
  done
done
exit "$status"
