#!/usr/bin/env bash
# Starts or stops the Wine server the Windows build's tests run under.
# Usage: tools/wine_server.sh start|stop
#
# start: creates the Wine prefix if it is missing (WINEPREFIX, by default
# build/wine, where the windows preset points Wine), starts a persistent
# server for it and lets wineboot finish the prefix's first start (4 to 5 s),
# so that neither the build's test discovery nor a test is the first to start
# Wine: a server started there would keep that step's output open, and the
# build or ctest would wait on it. Wine's own processes write to a log in the
# prefix, not to the caller's output.
# stop: ends the server and every Wine process of the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
log=$WINEPREFIX/wine-start.log

stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}

case "${1:-}" in
  start)
    # A server left over from an interrupted run would refuse a second one.
    stop
    mkdir -p "$WINEPREFIX"
    if ! { wineserver -p && wineboot -i; } </dev/null >"$log" 2>&1; then
      echo "wine_server.sh: Wine did not start in $WINEPREFIX:" >&2
      cat "$log" >&2
      exit 1
    fi
    echo "Wine server running for $WINEPREFIX"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
