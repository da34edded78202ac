#!/usr/bin/env bash
# Runs a test on a virtual X display of its own. Tests that need a real, active window (keyboard
# focus, full screen) would otherwise take the focus from each other when CTest runs them side by
# side on one shared display. Xvfb picks a free display number itself (-displayfd), so parallel
# starts cannot collide.
set -uo pipefail
if ! command -v Xvfb >/dev/null 2>&1; then
    echo "own-display: Xvfb not found, using DISPLAY=${DISPLAY:-}" >&2
    exec "$@"
fi
dir="$(mktemp -d)"
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
if ! read -r -t 30 number <"$dir/display"; then
    echo "own-display: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
# A session bus of the test's own, as a desktop has one: without it, the toolkit's accessibility
# bridge and the browser engine each try to start one through dbus-launch, and the toolkit's attempt
# can wait forever on a pipe that a process started meanwhile has inherited.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
    DISPLAY=":$number" dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- "$@"
else
    DISPLAY=":$number" "$@"
fi
