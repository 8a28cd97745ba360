#!/bin/sh
# CTest fixture for the "windows" tests: "start" creates the Wine prefix (the first time) and
# leaves one persistent wineserver running for the tests; "stop" ends it and every Wine process of
# the prefix. All Wine output goes to /dev/null: a background Wine process holding ctest's output
# pipe would keep ctest waiting after the tests are done.
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine

case "$action" in
start)
    mkdir -p "$WINEPREFIX" # wineserver refuses a prefix folder that does not exist
    started=$(date +%s)
    # A server left over from an interrupted run would make the new one refuse to start.
    "$wine/wineserver64" -k >/dev/null 2>&1 </dev/null || true
    "$wine/wineserver64" -w >/dev/null 2>&1 </dev/null || true
    "$wine/wineserver64" -p >/dev/null 2>&1 </dev/null
    # Creates or updates the prefix and starts Wine's own services, so the tests find them running.
    "$wine/wine64" wineboot --init >/dev/null 2>&1 </dev/null
    echo "wine prefix ready in $(( $(date +%s) - started )) s: $WINEPREFIX"
    ;;
stop)
    "$wine/wineserver64" -k >/dev/null 2>&1 </dev/null || true
    "$wine/wineserver64" -w >/dev/null 2>&1 </dev/null || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
