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
# A desktop that breaks while it starts (a display that stops answering, a window manager that
# cannot reach it) is started again on a fresh display, this many times at most.
attempts=3

work=$(mktemp -d)
xvfb="" wm="" probe=""
stop_desktop() {
    for pid in $probe $wm $xvfb; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    probe="" wm="" xvfb=""
}
finish() {
    stop_desktop
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Why the desktop being started broke, for the message when no attempt works.
broken=""
# Runs the command until it succeeds; false after the deadline, or as soon as the command
# answers 2 (what it waits on has stopped).
wait_for() {
    what=$1
    shift
    end=$(($(date +%s) + deadline_seconds))
    while :; do
        status=0
        "$@" || status=$?
        [ "$status" -eq 0 ] && return 0
        [ "$status" -eq 2 ] && return 1
        if [ "$(date +%s)" -ge "$end" ]; then
            broken="no $what within ${deadline_seconds} s"
            return 1
        fi
        sleep 0.1
    done
}

display_written() {
    if ! kill -0 "$xvfb" 2>/dev/null; then
        broken="Xvfb stopped: $(cat "$work/xvfb.log")"
        return 2
    fi
    grep -q '^[0-9][0-9]*$' "$work/display"
}

# The display takes a client: a number written is not yet a display that answers.
display_answers() {
    if ! kill -0 "$xvfb" 2>/dev/null; then
        broken="Xvfb stopped: $(cat "$work/xvfb.log")"
        return 2
    fi
    xprop -root _NET_SUPPORTED >/dev/null 2>&1
}

openbox_ready() {
    if ! kill -0 "$wm" 2>/dev/null; then
        broken="openbox stopped: $(cat "$work/openbox.log")"
        return 2
    fi
    xprop -root ZEVRIN_WM_READY 2>/dev/null | grep -q '= 1'
}

clients() {
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-fA-F]*' | grep -v '^0x0$' || true
}
probe_managed() { [ -n "$(clients)" ]; }
desktop_empty() { [ -z "$(clients)" ]; }

# Starts Xvfb and openbox and waits until openbox manages windows; false, with the reason in
# $broken, when the desktop broke on the way.
start_desktop() {
    # Xvfb picks a free display itself and writes its number once it takes connections, so
    # programs started side by side never race for one.
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    wait_for "display from Xvfb" display_written || return 1
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    wait_for "answer from display $DISPLAY" display_answers || return 1

    # Openbox runs its start-up command once it has taken the screen; the command marks the
    # root.
    openbox --sm-disable --startup "xprop -root -f ZEVRIN_WM_READY 32c -set ZEVRIN_WM_READY 1" \
        >"$work/openbox.log" 2>&1 &
    wm=$!
    wait_for "openbox" openbox_ready || return 1

    # Announcing itself is not managing: wait until openbox lists a real window, then closes.
    xmessage -name zevrin-wm-probe "window manager probe" >/dev/null 2>&1 &
    probe=$!
    wait_for "window managed by openbox" probe_managed || return 1
    kill "$probe" 2>/dev/null || true
    wait "$probe" 2>/dev/null || true
    probe=""
    wait_for "empty desktop" desktop_empty || return 1
}

attempt=1
until start_desktop; do
    echo "run-under-x11: desktop $attempt of $attempts broke: $broken" >&2
    stop_desktop
    [ "$attempt" -lt "$attempts" ] || exit 1
    attempt=$((attempt + 1))
done

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
