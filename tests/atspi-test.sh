#!/usr/bin/env bash
# Runs tests/atspi-test.py against the program with a private D-Bus session that starts an
# AT-SPI bus and registry of its own, on a display without a screen:
#   x11      an X server, Xvfb, with no window manager
#   wayland  the Wayland compositor weston, headless, with its desktop shell; the program
#            runs on Qt's Wayland platform. Also saves a screenshot of both windows and
#            checks that the windows name their launcher (the Wayland app id).
# Usage: atspi-test.sh <program> <scratch folder> x11|wayland
set -euo pipefail
program=$(realpath "$1") scratch=$2 display=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
cd "$scratch"
export XDG_RUNTIME_DIR=$scratch/runtime
# The pyatspi of Debian's python3, whatever python3 comes first on the path.
driver=(dbus-run-session -- /usr/bin/python3 "$here/atspi-test.py" "$program")

if [[ $display == x11 ]]; then
  # Not even empty: AT-SPI takes any WAYLAND_DISPLAY for a Wayland session and makes up
  # key presses through GNOME's mutter instead of the X server (and crashes without it).
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  # The driver starts once the server answers: beside the heavy tests of the sanitizer
  # build the program once found no server on the display xvfb-run had named.
  exec timeout 300 xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c 'for _ in $(seq 300); do xdpyinfo >/dev/null 2>&1 && exec "$@"; sleep 0.1; done
             echo "FAIL: the X server on $DISPLAY does not answer"; exit 1' answering "${driver[@]}" </dev/null
fi

[[ $display == wayland ]] || { echo "unknown display: $display"; exit 2; }
unset DISPLAY
# The compositor makes its socket in XDG_RUNTIME_DIR, and a socket's path holds 107 bytes
# at most: under a long checkout path (a Cyrillic letter takes two bytes) the scratch
# folder's is too long. A short folder of its own, then, in /tmp.
XDG_RUNTIME_DIR=$(mktemp -d /tmp/notebook-wayland.XXXXXX)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
export QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=notebook-test
# Under the leak checker: the program's allocations are traced through every frame, not
# only those with frame pointers, so that one made in a library unloaded before the end
# (Mesa's driver, see tests/lsan.supp) is still known by the library that called it.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}fast_unwind_on_malloc=0
# --debug lets a client take screenshots and read the protocol; the compositor is the test's own.
# Its shell's clients say on stderr that they lost it when the test ends it.
timeout 300 weston --debug --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --socket="$WAYLAND_DISPLAY" --idle-time=0 --log="$scratch/weston.log" </dev/null 2>weston.stderr &
weston=$!
trap 'kill $weston 2>/dev/null; wait $weston 2>/dev/null || true; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 300); do [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && break; sleep 0.1; done
[[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] || { echo "FAIL: weston did not start"; cat weston.log; exit 1; }
# It says it lost the compositor when the test ends it.
timeout 300 weston-debug --output=protocol.log proto </dev/null 2>weston-debug.log &

# The compositor draws the chart a moment after the program shows it.
snapshot='sleep 1 && weston-screenshooter && mv wayland-screenshot-*.png both-windows.png'
status=0
timeout 300 "${driver[@]}" "$snapshot" </dev/null || status=$?
[[ -s both-windows.png ]] && echo "screenshot: $scratch/both-windows.png" || { echo "FAIL: no screenshot"; status=1; }
grep -q 'xdg_toplevel@[0-9]*\.set_app_id("notebook")' protocol.log \
  || { echo "FAIL: the windows do not name the launcher notebook.desktop as their app id"; status=1; }
exit $status
