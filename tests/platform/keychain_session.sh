#!/bin/sh
# Runs a program inside the current session bus with a throwaway keyring, unlocked, in a
# temporary home, so no real keyring is ever touched. Started by dbus-run-session.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The keyring's password comes on standard input; the daemon leaves with the session bus.
out=$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets)
eval "$out"
export GNOME_KEYRING_CONTROL
# QtKeychain picks its backend by desktop.
export XDG_CURRENT_DESKTOP=GNOME
"$@"
