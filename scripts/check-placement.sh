#!/bin/sh
# Starts two copies of the program on one computer under a virtual X server with a window
# manager (openbox) and checks where their windows open:
#   - the second copy's game window does not open on top of the first copy's;
#   - the control window ("Управление"), opened by the game window's "Връзка" button, opens
#     centred over its own game window, and stays there when it is clicked.
# Writes the screen to $SHOT (default placement.png) to look at. Exits non-zero on a fault.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --with-tools
BUILD=${TABLA_PLACEMENT_BUILD:-build}
SHOT=${SHOT:-placement.png}
if [ ! -x "$BUILD/src/tabla" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLA_BUILD_TESTS=OFF >/dev/null
    cmake --build "$BUILD" --target tabla -j2 >/dev/null
fi

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A settings store of its own that is not a first start (no notice, no manual).
mkdir -p "$work/home/.config/DalveshProducts"
printf '[General]\nMyName=Proba\nNamesCount=0\n' >"$work/home/.config/DalveshProducts/Ploven.conf"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work"
export QT_QPA_PLATFORM=xcb

display=:$((100 + $$ % 100))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
export DISPLAY="$display"
sleep 1
openbox >/dev/null 2>&1 &
pids="$pids $!"
sleep 1

port=$((42000 + $$ % 1000))
fail=0

# Waits for the nth window whose title starts with $1; prints its id.
window_of() {
    i=0
    while :; do
        id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | sed -n "${2}p")
        [ -n "$id" ] && { echo "$id"; return 0; }
        i=$((i + 1))
        [ $i -gt 200 ] && return 1
        sleep 0.05
    done
}
# "x y w h" of a window's client area on the screen, as the window manager placed it.
frame_of() {
    xwininfo -id "$1" -frame | awk '
        /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

"$BUILD/src/tabla" "$port" >/dev/null 2>&1 &
pids="$pids $!"
first=$(window_of "Табла F1" 1)
sleep 0.5
"$BUILD/src/tabla" "$port" >/dev/null 2>&1 &
pids="$pids $!"
second=$(window_of "Табла F1" 2)
sleep 0.5
f1=$(frame_of "$first")
f2=$(frame_of "$second")
echo "first copy's game window:  $f1"
echo "second copy's game window: $f2"
if [ "$f1" = "$f2" ]; then
    echo "FAIL: the second copy's game window opened on top of the first" >&2
    fail=1
fi

# The "Връзка" button of the first copy: client (388 + 31, 1 + 9).
xdotool mousemove --window "$first" 419 10 click 1
control=$(window_of "Управление" 1)
sleep 0.5
g=$(frame_of "$first")
c=$(frame_of "$control")
echo "game window $g, control window $c"
# Centred within the difference of the two windows' title bars.
centred() {
    echo "$1 $2" | awk '{ dx = ($1 + $3 / 2) - ($5 + $7 / 2); dy = ($2 + $4 / 2) - ($6 + $8 / 2);
        if (dx < 0) dx = -dx; if (dy < 0) dy = -dy; exit !(dx <= 12 && dy <= 12) }'
}
if ! centred "$g" "$c"; then
    echo "FAIL: the control window did not open over its game window" >&2
    fail=1
fi
# A click into the control window must not make it jump.
xdotool mousemove --window "$control" 20 150 click 1
sleep 0.5
c2=$(frame_of "$control")
if [ "$c" != "$c2" ]; then
    echo "FAIL: the control window moved at the first click ($c -> $c2)" >&2
    fail=1
fi
import -window root "$SHOT"
echo "screen written to $SHOT"
[ $fail = 0 ] && echo "placement: all good"
exit $fail
