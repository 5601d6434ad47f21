#!/usr/bin/env bash
# Starts the program on a real X server (Xvfb, no window manager) with Qt's X11 platform,
# waits for its main window, closes it as a window manager would and expects exit code 0.
# This finds what the offscreen tests cannot: a missing X11 library or platform plugin.
# Usage: x11-smoke-test.sh <program> <close_x11_window helper> <scratch folder>
set -euo pipefail
program=$(realpath "$1") helper=$(realpath "$2") scratch=$3

rm -rf "$scratch" && mkdir -p "$scratch"
cd "$scratch"
export program helper
# xvfb-run picks a free display and gives the server an authority file.
xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) --server-args="-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  set -u
  QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY= "$program" </dev/null >program.log 2>&1 &
  pid=$!
  # The window carries the program'"'"'s icon for the window list and the switcher.
  window=$(timeout 60 xdotool search --sync --onlyvisible --name "Записная книжка" | head -1)
  icons=$(xprop -id "${window:-0}" -notype _NET_WM_ICON 2>&1 | grep -o "Icon ([0-9]* x [0-9]*)" | tr "\n" " ")
  echo "_NET_WM_ICON: $icons"
  shown=$("$helper" "   Записная книжка" 60)
  helper_rc=$?
  echo "$shown"
  # Give the program time to leave; a hung one is killed so the test ends.
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { echo "FAIL: the program did not exit after its window was closed"; kill -9 "$pid"; }
  wait "$pid"
  program_rc=$?
  echo "--- program output:"; cat program.log; echo "---"
  [[ $helper_rc -eq 0 ]] || { echo "FAIL: the main window was not shown"; exit 1; }
  for size in 16 32 48; do
    [[ $icons == *"Icon ($size x $size)"* ]] || { echo "FAIL: the window has no ${size}x$size icon"; exit 1; }
  done
  # The client area of the 479 x 442 window framed at 388,110, where it stands with or
  # without a window manager.
  [[ $shown == *" 471x408 at 392,140" ]] || { echo "FAIL: the main window has the wrong size or place"; exit 1; }
  [[ $program_rc -eq 0 ]] || { echo "FAIL: the program exited with $program_rc"; exit 1; }
' </dev/null
if [[ -e NoteBook.dat ]]; then echo "FAIL: starting and closing created NoteBook.dat"; exit 1; fi
echo "the program started on X11, showed its window and exited 0"
