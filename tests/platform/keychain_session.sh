#!/bin/sh
# Runs a program inside the current session bus with a throwaway keyring, unlocked, in a
# temporary home, so no real keyring is ever touched. Started by dbus-run-session.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The keyring's password comes on standard input; the daemon leaves with the session bus.
out=$(printf 'throwaway' | gnome-keyring-daemon --unlock --components=secrets)
eval "$out"
export GNOME_KEYRING_CONTROL
# The daemon forks before it takes its name on the bus; a program asking sooner would have the
# bus start a second daemon, which has no keyring and asks for a password nobody can type.
owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'
}
tries=0
until owned; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "keychain_session: the keyring daemon did not take org.freedesktop.secrets in 60 s" >&2
        exit 1
    fi
    sleep 0.1
done
# QtKeychain picks its backend by desktop.
export XDG_CURRENT_DESKTOP=GNOME
"$@"
