#!/usr/bin/env bash
# Correcting and deleting an entry on a real X server (Xvfb, no window manager, Qt's X11
# platform), through the text area's context menu, as a user does it with the mouse and
# the keyboard (xdotool):
#   - in a folder with a book of three entries, Tab to "Считать" and Space list them;
#   - a right click on the second line and the menu's entry after "Найти…", "Изменить запись…",
#     open "Изменение записи" with the entry filled in; the name and the age corrected
#     and Enter ("Сохранить" is the default) rewrite that record and no other;
#   - a right click on the third line and the entry after that, "Удалить запись" (now
#     after "Отменить исправление «…»" and "Найти…"), ask
#     "Удалить запись «…»?": Enter answers "Отмена" and nothing goes; asked again, Tab to
#     "Удалить" and Space delete it;
#   - NoteBook.dat is checked byte by byte after each step; the window closed as a window
#     manager closes it, the program exits 0 and says nothing on stderr.
# Every wait is bounded.
# Usage: x11-entry-change-test.sh <program> <close_x11_window helper> <scratch folder>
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
record "Petrova A. S." "7654321" 13 >corrected.dat
cat ivanov.dat petrova.dat smith.dat >NoteBook.dat

# The server answers before the program is started: a program that finds no display ends.
for _ in $(seq $((WAIT * 10))); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"

"$program" </dev/null >program.out 2>program.err &
pid=$!
# Whatever happens, the program does not outlive the test.
trap 'kill -9 $pid 2>/dev/null || true' EXIT

main=$(await_window "   Записная книжка")
echo "the main window is up"
# From the name field: the age, the phone, the text area, then "Считать".
xdotool key Tab Tab Tab Tab space
# Memo1 is at 8,136 in the window: its frame and margin, then lines of 17 or 18 pixels,
# whichever font stands in for Arial; these points are inside the second and the third.
# The lines are short enough not to wrap (a long one takes two screen lines).
line2_y=168 line3_y=186
sleep 1

menu_at 120 $line2_y
# "Найти…" comes first; Down passes over the separators.
xdotool key Down Down Return
dialog=$(await_window "Изменение записи")
echo "the edit dialog is up"
# The name field has the focus, its text selected. (xdotool may lose a letter typed twice
# in a row, so the names typed have none; and it types letters that the keyboard map
# lacks, Cyrillic ones, by remapping a key for each, which a busy machine can garble.)
xdotool type --delay 20 "Petrova A. S."
xdotool key Tab Tab ctrl+a
xdotool type --delay 20 13
xdotool key Return
await_gone "$dialog" "Изменение записи"
cat ivanov.dat corrected.dat smith.dat >expected.dat
await_book expected.dat "the book with the second entry corrected"
echo "the second entry was corrected in place"

menu_at 120 $line3_y
# Now the correction to take back comes first, with a separator after it.
xdotool key Down Down Down Down Return
box=$(await_window "Удаление записей")
echo "the delete question is up"
xdotool key Return
await_gone "$box" "Удаление записей"
sleep 0.5
cmp -s NoteBook.dat expected.dat || fail "Enter on the question deleted: $(od -c NoteBook.dat | head -20)"
echo "Enter answered Отмена: nothing was deleted"

menu_at 120 $line3_y
xdotool key Down Down Down Down Return
box=$(await_window "Удаление записей")
xdotool key Tab space
await_gone "$box" "Удаление записей"
cat ivanov.dat corrected.dat >expected.dat
await_book expected.dat "the book without the third entry"
echo "the third entry was deleted"

"$helper" "   Записная книжка" "$WAIT" || fail "the main window could not be closed"
for _ in $(seq $((WAIT * 10))); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not exit after its window was closed"
status=0
wait $pid || status=$?
[[ $status -eq 0 ]] || fail "the program exited with $status"
[[ ! -s program.err ]] || fail "the program wrote to stderr: $(cat program.err)"
echo "an entry was corrected and another deleted through the context menu; the program exited 0"
