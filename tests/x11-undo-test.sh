#!/usr/bin/env bash
# Taking a deletion back on a real X server (Xvfb, no window manager, Qt's X11 platform),
# as a user does it with the mouse and the keyboard (xdotool):
#   - in a folder with a book of three entries, Tab to "Считать" and Space list them;
#   - a right click on the second line, "Удалить запись" from the menu, and Tab and Space
#     on the question delete it;
#   - Ctrl+Z in the text area, which has no typing of its own to take back, puts the entry
#     back at its place; Ctrl+Shift+Z deletes it again;
#   - a digit typed into the phone field: the first Ctrl+Z takes the digit back and leaves
#     the book, the second takes the deletion back;
#   - NoteBook.dat is checked byte by byte after each step; the window closed as a window
#     manager closes it, the program exits 0 and says nothing on stderr.
# Every wait is bounded.
# Usage: x11-undo-test.sh <program> <close_x11_window helper> <scratch folder>
set -euo pipefail

if [[ ${1-} != --on-display ]]; then
  program=$(realpath "$1") helper=$(realpath "$2") scratch=$3
  rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
  cd "$scratch"
  # xvfb-run picks a free display, gives the server an authority file and stops it.
  exec timeout 200 xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
    bash "${BASH_SOURCE[0]}" --on-display "$program" "$helper" </dev/null
fi

program=$2 helper=$3
export XDG_RUNTIME_DIR=$PWD/runtime QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=
# shellcheck source=x11-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-lib.sh"

record "Иванов Иван" "123-45-67" 30 >ivanov.dat
record "Петрова Анна" "7654321" 12 >petrova.dat
record "Smith John" "555" 67 >smith.dat
cat ivanov.dat petrova.dat smith.dat >whole.dat
cat ivanov.dat smith.dat >deleted.dat
cp whole.dat NoteBook.dat

for _ in $(seq $((WAIT * 10))); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"

"$program" </dev/null >program.out 2>program.err &
pid=$!
trap 'kill -9 $pid 2>/dev/null || true' EXIT

main=$(await_window "   Записная книжка")
echo "the main window is up"
xdotool key Tab Tab Tab Tab space
# The second line of the listing (see x11-entry-change-test.sh).
line2_y=168
sleep 1

menu_at 120 $line2_y
# Nothing to take back yet: "Найти…", then "Изменить запись…", then "Удалить запись".
xdotool key Down Down Down Return
box=$(await_window "Удаление записей")
xdotool key Tab space
await_gone "$box" "Удаление записей"
await_book deleted.dat "the book without the second entry"
echo "the second entry was deleted"

# With no window manager the closed question hands the X focus to nobody: back to the
# main window, whose text area the menu gave the focus back to, and which has nothing of
# its own to undo.
xdotool windowfocus --sync "$main"
xdotool key ctrl+z
await_book whole.dat "the book with the entry back at its place"
echo "Ctrl+Z put the entry back"
xdotool key ctrl+shift+z
await_book deleted.dat "the book without the second entry again"
echo "Ctrl+Shift+Z deleted it again"

# Back to the phone field: Shift+Tab from the text area.
xdotool key shift+Tab
xdotool type --delay 20 7
sleep 0.5
xdotool key ctrl+z
sleep 1
cmp -s NoteBook.dat deleted.dat || fail "Ctrl+Z in a field with typing of its own changed the book: $(od -c NoteBook.dat | head -20)"
echo "the field's own Ctrl+Z took the digit back, the book stayed"
xdotool key ctrl+z
await_book whole.dat "the book with the entry back, from the emptied field"
echo "the next Ctrl+Z put the entry back"

"$helper" "   Записная книжка" "$WAIT" || fail "the main window could not be closed"
for _ in $(seq $((WAIT * 10))); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not exit after its window was closed"
status=0
wait $pid || status=$?
[[ $status -eq 0 ]] || fail "the program exited with $status"
[[ ! -s program.err ]] || fail "the program wrote to stderr: $(cat program.err)"
echo "an entry deleted through the menu was taken back with Ctrl+Z and deleted again; the program exited 0"
