#!/bin/sh
# Runs a test program on a display of its own, Xvfb with the openbox window manager:
#   run-under-x11.sh PROGRAM [ARGUMENTS...]
# The program starts only once openbox manages windows: a probe window has been listed by it
# and closed again, so the program meets an empty, working desktop. The program runs with
# DISPLAY set and QT_QPA_PLATFORM=xcb; its exit status is the script's. Everything the script
# starts is ended by its own id.
set -eu

# A loaded machine starts X programs slowly.
deadline_seconds=120

work=$(mktemp -d)
xvfb="" wm="" probe=""
finish() {
    for pid in $probe $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

fail() {
    echo "run-under-x11: $*" >&2
    exit 1
}

# Runs the command until it succeeds; fails after the deadline.
wait_for() {
    what=$1
    shift
    end=$(($(date +%s) + deadline_seconds))
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || fail "no $what within ${deadline_seconds} s"
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number once it takes connections, so
# programs started side by side never race for one.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
display_written() {
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb stopped: $(cat "$work/xvfb.log")"
    grep -q '^[0-9][0-9]*$' "$work/display"
}
wait_for "display from Xvfb" display_written
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# Openbox runs its start-up command once it has taken the screen; the command marks the root.
openbox --sm-disable --startup "xprop -root -f ZEVRIN_WM_READY 32c -set ZEVRIN_WM_READY 1" \
    >"$work/openbox.log" 2>&1 &
wm=$!
openbox_ready() {
    kill -0 "$wm" 2>/dev/null || fail "openbox stopped: $(cat "$work/openbox.log")"
    xprop -root ZEVRIN_WM_READY 2>/dev/null | grep -q '= 1'
}
wait_for "openbox" openbox_ready

# Announcing itself is not managing: wait until openbox lists a real window, then closes.
clients() {
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-fA-F]*' | grep -v '^0x0$' || true
}
xmessage -name zevrin-wm-probe "window manager probe" >/dev/null 2>&1 &
probe=$!
probe_managed() { [ -n "$(clients)" ]; }
wait_for "window managed by openbox" probe_managed
kill "$probe" 2>/dev/null || true
wait "$probe" 2>/dev/null || true
probe=""
desktop_empty() { [ -z "$(clients)" ]; }
wait_for "empty desktop" desktop_empty

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
