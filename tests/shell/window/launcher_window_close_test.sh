#!/bin/sh
# The launcher's desktop window closed the way its user closes it (the window
# manager's delete request, as a click on the close button sends it) on a
# virtual display: the engine stops and the process exits 0, with the
# sanitizers' leak check at its end passing, as a headless run's end does.
# Usage: launcher_window_close_test.sh LAUNCHER DEVICE
launcher=$1
device=$2
here=$(dirname "$0")
[ -x "$launcher" ] || { echo "no launcher at '$launcher'"; exit 2; }
for tool in Xvfb xdotool python3; do
    command -v $tool >/dev/null || { echo "needs $tool"; exit 2; }
done
work=$(mktemp -d) || exit 2
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names the display it took on the descriptor given. Without -noreset
# it starts itself again whenever its last client leaves (the probe below, a
# window search), and a client connecting meanwhile is refused.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
tries=0
while [ ! -s "$work/display" ]; do
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 2; }
    tries=$((tries + 1))
    [ $tries -gt 1200 ] && { echo "Xvfb named no display"; exit 2; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
# On a busy machine the server may name its display before it answers a
# client: the launcher starts once a client got an answer.
looks=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended"; cat "$work/xvfb.log"; exit 2; }
    looks=$((looks + 1))
    [ $looks -gt 1200 ] && { echo "the display never answered"; exit 2; }
    sleep 0.1
done

"$launcher" --device "$device" --home "$work/home" --script-time-ms 600000 \
    >"$work/launcher.log" 2>&1 &
pid=$!
# Each look is a fresh search: a window that goes away while a search walks
# the tree (an X error such as BadWindow) fails only that look.
window=""
looks=0
while [ -z "$window" ] && [ $looks -lt 3000 ]; do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --name '^Orbisoft sample$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || { looks=$((looks + 1)); sleep 0.1; }
done
if [ -z "$window" ]; then
    echo "the window never came up"
    kill "$pid"
    wait "$pid"
    cat "$work/launcher.log"
    exit 1
fi
python3 "$here/close_window.py" "$window" || { kill "$pid"; wait "$pid"; exit 1; }
wait "$pid"
status=$?
if [ $status -ne 0 ]; then
    echo "the launcher exited $status after its window was closed"
    grep -v '^[0-9]\{8\} ' "$work/launcher.log"
    exit 1
fi
exit 0
