#!/usr/bin/env bash
# Runs one real file-system fault of the Windows file system: sets it up in a
# mount namespace of its own (a tiny tmpfs, a read-only mount) and runs its
# test there under Wine, whose server must run in that namespace too, since
# the server opens the files (tools/wine_server.sh run starts one there).
# Usage: run_faults.sh PROGRAM.exe full_disk|full_directory|read_only
# Exit status: the test's; 77 when the fault cannot be set up here (it needs
# root and unshare).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
program=$1
fault=$2
if ((EUID != 0)) || ! command -v unshare >/dev/null; then
  echo "SKIPPED: the faults need root and unshare to mount a file system of their own"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
directory=$scratch/game
mkdir "$directory"

case $fault in
  full_disk)
    setup='mount -t tmpfs -o size=64k tmpfs "$1"'
    test=FullDiskFailsTheWriteAndKeepsEarlierRecords
    ;;
  full_directory)
    setup='mount -t tmpfs -o nr_inodes=4 tmpfs "$1"'
    test=NoRoomForAnotherFileFailsTheOpen
    ;;
  read_only)
    printf 'read-only record' >"$directory/SLSECT.DAT"
    setup='mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"'
    test=AReadOnlyFileIsReadAndRefusesWrites
    ;;
  *)
    echo "usage: $0 PROGRAM.exe full_disk|full_directory|read_only" >&2
    exit 2
    ;;
esac

# The directory as Wine names it: drive Z: is the root of the file system.
export SLCONVERT_FAULT_DIRECTORY="Z:${directory//\//\\}"
# Mounts made inside stay there; the scratch directory is removed outside.
unshare -m sh -c "mount --make-rprivate / && $setup && exec \"\$2\" run wine \"\$3\" --gtest_filter=\"\$4\"" \
  sh "$directory" "$root/tools/wine_server.sh" "$program" "WindowsFaults.$test"
