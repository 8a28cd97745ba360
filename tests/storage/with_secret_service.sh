#!/bin/sh
# Runs a command against a private Secret Service: its own session bus (dbus-run-session) and a
# fresh GNOME Keyring whose login keyring is created unlocked with a throw-away password. Nothing
# of the user's own session or keyring is touched, and everything is gone when the command ends.
set -eu

tmp=$(mktemp -d "${TMPDIR:-/tmp}/lumora-keyring.XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL
export LUMORA_PRIVATE_SECRET_SERVICE=1

status=0
dbus-run-session -- sh -c '
    printf "lumora-test\n" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
    keyring=$!
    ready=""
    for _ in $(seq 1 100); do
        if [ -f "$XDG_DATA_HOME/keyrings/login.keyring" ] && dbus-send --session --print-reply \
              --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
              string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
            ready=1
            break
        fi
        sleep 0.1
    done
    if [ -z "$ready" ]; then
        echo "with_secret_service: gnome-keyring-daemon did not come up" >&2
        kill "$keyring" 2>/dev/null || true
        exit 1
    fi
    status=0
    "$@" || status=$?
    kill "$keyring" 2>/dev/null || true
    wait "$keyring" 2>/dev/null || true
    exit "$status"
' with_secret_service "$@" || status=$?
exit "$status"
