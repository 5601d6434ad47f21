#!/usr/bin/env bash
# The find bar on a real X server (Xvfb, no window manager, Qt's X11 platform), typed on
# the keyboard as a user does it (xdotool):
#   - in a folder with a book of four entries, Ctrl+F in the name field opens the bar;
#   - "gtnhjd" typed on the Latin layout, the keys of "петров", lists Петров Иван alone,
#     as the text area's Ctrl+A and Ctrl+C copy it to the clipboard (read with xclip);
#   - Escape closes the bar: the focus is back in the name field, and Tab goes from the
#     text area straight on to "Считать", whose listing shows the four entries;
#   - the window closed as a window manager closes it, the program exits 0 and says
#     nothing on stderr.
# The program and the X server are stopped whatever happens, and every wait is bounded.
# Usage: x11-find-test.sh <program> <close_x11_window helper> <scratch folder>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$(realpath "$1") helper=$(realpath "$2") scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
cd "$scratch"
export XDG_RUNTIME_DIR=$PWD/runtime QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=
# shellcheck source=x11-lib.sh
source "$here/x11-lib.sh"

own_x_server 200

{
  record "Иванова Анна" "+79031112233" 30
  record "Петров Иван" "8(912)345-67-89" 40
  record "Сидоров Олег" "123-45-67" 50
  record "Smith John" "555" 67
} >NoteBook.dat
petrov=$'Петров Иван\tТел: 8(912)345-67-89\tВозраст: 40'
all=$'Иванова Анна\tТел: +79031112233\tВозраст: 30\n'$petrov$'\nСидоров Олег\tТел: 123-45-67\tВозраст: 50\nSmith John\tТел: 555\tВозраст: 67'

"$program" </dev/null >program.out 2>program.err &
pid=$!

# Waits until Ctrl+A and Ctrl+C in the focused control put $1 on the clipboard; $2 says
# what that text is.
await_copied() {
  local got=""
  for _ in $(seq $((WAIT * 4))); do
    xdotool key ctrl+a ctrl+c
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null) || got=""
    [[ $got == "$1" ]] && return
    sleep 0.25
  done
  fail "the clipboard holds \"$got\", not $2"
}

await_window "   Записная книжка" >/dev/null
echo "the main window is up"
# The name field has the focus.
xdotool key ctrl+f
sleep 0.5
xdotool type --delay 50 gtnhjd
# The find field is right after the text area.
xdotool key shift+Tab
await_copied "$petrov" "Петров Иван's line alone"
echo "gtnhjd typed on the Latin layout lists Петров Иван alone"

xdotool key Tab Escape
# Typed where the focus went back to: the name field, empty until now.
xdotool type --delay 50 Qw
await_copied "Qw" "the name field's text: the focus did not go back there"
# Name, age, phone, the text area, and then "Считать": the closed bar is out of the way.
xdotool key Tab Tab Tab Tab space shift+Tab
await_copied "$all" "the book's four entries listed by Считать"
echo "Escape closed the bar, the focus went back to the name field"

"$helper" "   Записная книжка" "$WAIT" || fail "the main window could not be closed"
for _ in $(seq $((WAIT * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not exit after its window was closed"
status=0
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || fail "the program exited with $status"
[[ ! -s program.err ]] || fail "the program wrote to stderr: $(cat program.err)"
echo "the find bar found a name typed on the Latin layout and closed with Escape; the program exited 0"
