#!/usr/bin/env bash
# Starts or stops the Wine server the Windows build's tests run under, and
# runs a command under it.
# Usage: tools/wine_server.sh start|stop
#        tools/wine_server.sh run COMMAND [ARGUMENT...]
#
# start: creates the Wine prefix if it is missing (WINEPREFIX, by default
# build/wine, where the windows preset points Wine), then starts a persistent
# server for it and lets wineboot start the prefix's services (4 to 5 s for a
# new prefix), so that neither ctest's test discovery nor a test is the
# first to start Wine: a server or service started there would keep that
# step's output open, and ctest would wait on it. A new prefix
# is made under a server of its own that is stopped before the persistent one
# starts: services left from the prefix's making (two service managers) keep
# the RPC service from starting, and the console then takes 10 s and drops
# keys at its first key press. Wine's own processes write to a log in the
# prefix, not to the caller's output.
#
# stop: ends the server and every Wine process of the prefix.
#
# run: runs the command (such as "wine program.exe") under the persistent
# server. In another mount namespace than that server's (a test that mounts
# a tmpfs inside unshare -m) the server would not see the mounts, since it is
# the server that opens files: the command then runs under a server of its
# own, started inside this namespace on a copy of the prefix, which is
# removed afterwards. Exits with the command's status; without a prefix (no
# start yet) it says so and exits with 1.
#
# Every Wine process started here (the server, wineboot, the command and the
# programs it starts) has its address space laid out the same way each time
# (setarch -R): with the layout randomised, about one start of a Windows
# program in a few thousand ends before the program runs, with status 1 and
# nothing on its output (Wine's own log says "failed to map the shared user
# data"), which fails a test for no fault of the program.
set -euo pipefail
if [[ -z ${SLCONVERT_WINE_FIXED_LAYOUT:-} ]]; then
  export SLCONVERT_WINE_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" --addr-no-randomize bash "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
log=$WINEPREFIX/wine-start.log
# The mount namespace the persistent server runs in.
namespace_note=$WINEPREFIX/server-mount-namespace

stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

# Starts a persistent server for WINEPREFIX and the prefix's services, their
# output to the log.
start_server() {
  wineserver -p && wineboot
}

# Hard-links the tree FROM into TO, except for the directory SKIP below it,
# which the copy gets empty.
link_tree_without() {
  local from=$1 to=$2 skip=$3 entry
  mkdir -p "$to"
  for entry in "$from"/* "$from"/.[!.]*; do
    if [[ ! -e $entry && ! -L $entry ]]; then
      continue
    elif [[ $entry == "$skip" ]]; then
      mkdir "$to/${entry##*/}"
    elif [[ $skip == "$entry"/* ]]; then
      link_tree_without "$entry" "$to/${entry##*/}" "$skip"
    else
      cp -al "$entry" "$to/"
    fi
  done
}

# Runs the command under a server of its own on a copy of the prefix beside
# it (on the same file system): the files hard-linked (Wine does not write
# them during a run), the registry copied (the server rewrites it), the
# server's socket directory not taken over. The user's Temp folder is left
# out: tests running beside this one make and remove their files there while
# the copy is made.
run_private() {
  local copy status=0
  copy=$(mktemp -d "$WINEPREFIX.private-XXXXXX")
  link_tree_without "$WINEPREFIX" "$copy" "$WINEPREFIX/drive_c/users/$(id -un)/Temp"
  rm -f "$copy/wineserver" "$copy/server-mount-namespace" "$copy"/*.reg
  cp -p "$WINEPREFIX"/*.reg "$copy/"
  (
    export WINEPREFIX=$copy
    start_server </dev/null >"$copy/wine-start.log" 2>&1
    "$@"
  ) || status=$?
  WINEPREFIX=$copy stop
  rm -rf "$copy"
  return "$status"
}

case "${1:-}" in
  start)
    # A server left over from an interrupted run would refuse a second one.
    stop
    mkdir -p "$WINEPREFIX"
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      if ! { wineboot -i && wineserver -w; } </dev/null >"$log" 2>&1; then
        echo "wine_server.sh: the Wine prefix $WINEPREFIX could not be made:" >&2
        cat "$log" >&2
        exit 1
      fi
    fi
    if ! start_server </dev/null >>"$log" 2>&1; then
      echo "wine_server.sh: Wine did not start in $WINEPREFIX:" >&2
      cat "$log" >&2
      exit 1
    fi
    readlink /proc/self/ns/mnt >"$namespace_note"
    echo "Wine server running for $WINEPREFIX"
    ;;
  stop)
    stop
    rm -f "$namespace_note"
    ;;
  run)
    shift
    if (($# == 0)); then
      echo "usage: $0 run COMMAND [ARGUMENT...]" >&2
      exit 2
    fi
    if [[ -f $namespace_note && $(<"$namespace_note") == "$(readlink /proc/self/ns/mnt)" ]]; then
      exec "$@"
    fi
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      echo "wine_server.sh: no Wine prefix in $WINEPREFIX: run tools/wine_server.sh start first" >&2
      exit 1
    fi
    run_private "$@"
    ;;
  *)
    echo "usage: $0 start|stop|run COMMAND [ARGUMENT...]" >&2
    exit 2
    ;;
esac
