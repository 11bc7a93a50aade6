#!/bin/bash
# Resident memory of the whole running program while OBS misbehaves, measured by hand:
#   bench/program_memory.sh [path/to/zevrin]     (default build/zevrin)
# Three runs of the program on a display of its own, each connected by clicks to
# tests/common/fake_obs.py playing one bad OBS: one that reads slowly while a 10 s burst of
# /zevrin/CreateChapter with 60 KB names arrives on UDP 8889 (then a StartRecord), one that floods
# Pings and reads nothing, one that sends twenty 15 MB events. Prints RSS at start and after each.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
zevrin=$(realpath "${1:-$root/build/zevrin}")
if [ -z "${ZEVRIN_MEMORY_DISPLAY:-}" ]; then
    ZEVRIN_MEMORY_DISPLAY=1 exec sh "$root/tests/common/run-under-x11.sh" "$0" "$zevrin"
fi
fake=$root/tests/common/fake_obs.py
rss() { awk '/VmRSS/ {printf "%.0f", $2/1024}' /proc/$1/status; }

window() { # pid title minwidth maxwidth -> id
    for i in $(seq 600); do
        for id in $(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
            w=$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p')
            if [ "$w" -ge "$3" ] && [ "$w" -le "$4" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ]; then
                echo "$id"; return 0; fi
        done
        sleep 0.1
    done
    return 1
}
geom() { xdotool getwindowgeometry --shell "$1" | sed -n "s/^$2=//p"; }
click() { xdotool mousemove --window "$1" "$2" "$3"; xdotool click 1; }

run() { # mode, what to do once connected
    mode=$1
    work=$(mktemp -d)
    /usr/bin/python3 -u "$fake" --path="$mode" > "$work/obs.out" 2>&1 &
    obs=$!
    for i in $(seq 100); do grep -q '^PORT' "$work/obs.out" && break; sleep 0.1; done
    port=$(awk '/^PORT/ {print $2}' "$work/obs.out")
    mkdir -p "$work/config" "$work/home"
    echo "{\"OBSIP\": \"127.0.0.1\", \"OBSPort\": $port}" > "$work/config/com.obrelworks.zevrin.json"
    HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb "$zevrin" > "$work/zevrin.log" 2>&1 &
    pid=$!
    main=$(window $pid Zevrin 300 100000) || { echo "no main window"; return 1; }
    sleep 2
    start=$(rss $pid)
    w=$(geom "$main" WIDTH) h=$(geom "$main" HEIGHT)
    click "$main" $((w - (1000 - 931))) $((h - 24))
    pop=$(window $pid Untitled 308 308) || { echo "no OBS popover"; return 1; }
    pw=$(geom "$pop" WIDTH) ph=$(geom "$pop" HEIGHT)
    click "$pop" $((pw - 61)) $((ph - 31))
    for i in $(seq 300); do grep -q '^RECV' "$work/obs.out" && break; sleep 0.1; done
    grep -q '^RECV' "$work/obs.out" || { echo "not identified"; cat "$work/obs.out"; }
    echo "$mode: RSS at start $start MB (pid $pid)"
    "run_$2" $pid "$work"
    kill $pid; wait $pid 2>/dev/null
    kill $obs; wait $obs 2>/dev/null
    rm -rf "$work"
}

peak_during() { # pid seconds -> peak RSS
    peak=0
    for i in $(seq $(($2 * 10))); do r=$(rss $1); [ "$r" -gt "$peak" ] && peak=$r; sleep 0.1; done
    echo $peak
}

run_chapters() {
    /usr/bin/python3 - <<'PY' &
import socket, time
def pad(b): return b + b"\0" * (4 - len(b) % 4)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
end = time.time() + 10
n = 0
while time.time() < end:
    name = ("chapter %d " % n).encode() + b"x" * 60000
    s.sendto(pad(b"/zevrin/CreateChapter") + pad(b",s") + pad(name), ("127.0.0.1", 8889))
    n += 1
    if n % 50 == 0: time.sleep(0.001)
print("sent", n, "chapters", flush=True)
s.sendto(pad(b"/zevrin/StartRecord") + pad(b","), ("127.0.0.1", 8889))
PY
    sender=$!
    peak=0
    while kill -0 $sender 2>/dev/null; do
        r=$(rss $1); [ "$r" -gt "$peak" ] && peak=$r; sleep 0.1
    done
    echo "chapters: peak RSS during the 10 s burst $peak MB"
    for i in $(seq 600); do grep -q 'StartRecord' "$2/obs.out" && break; sleep 0.1; done
    before=$(sed -n '/StartRecord/q;p' "$2/obs.out" | grep -c CreateRecordChapter)
    echo "chapters: StartRecord reached OBS $((i / 10)).$((i % 10)) s after it was sent, behind $before chapters in all; RSS $(rss $1) MB"
}
run_pings() {
    peak=$(peak_during $1 30)
    echo "pings: peak RSS over 30 s of the ping flood $peak MB, now $(rss $1) MB"
}
run_big() {
    peak=0
    for i in $(seq 1200); do
        r=$(rss $1); [ "$r" -gt "$peak" ] && peak=$r
        grep -q '^BIG 19' "$2/obs.out" && break
        sleep 0.1
    done
    r=$(peak_during $1 5); [ "$r" -gt "$peak" ] && peak=$r
    echo "big events: peak RSS while they came $peak MB"
    sleep 30
    echo "big events: 30 s later RSS $(rss $1) MB"
}

run /slowread chapters
run /pingflood pings
run /bigevents big
