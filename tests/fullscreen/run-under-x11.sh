#!/bin/sh
# Runs a test program on a display of its own: Xvfb with the openbox window manager.
set -eu
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    status=0
    QT_QPA_PLATFORM=xcb "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    exit "$status"
' run-under-x11 "$@"
