#!/usr/bin/env bash
# The window's export and import on a real X server (Xvfb, no window manager, Qt's X11
# platform), driven from the keyboard as a user does it, with xdotool:
#   - in a folder with a book of three entries, the name field has the focus: a name is
#     typed, then Ctrl+E (which the field itself knows as "end of line") opens the save
#     dialog; "copy.csv" typed there and Enter write the CSV, Enter closes the box;
#   - the name typed before Ctrl+E is still the field's: with an age and a phone it is
#     added to the book through Tab and Space on "Добавить";
#   - the book removed, Ctrl+I, "copy.csv" and Enter, and Enter on the question
#     ("Добавить" is its default button) give the first book back byte for byte;
#   - the window closed as a window manager closes it, the program exits 0 and says
#     nothing on stderr.
# Qt's own file dialogs come up: bare Xvfb has no platform theme that would offer the
# desktop's. With no window manager to hand the focus to a window that comes up, the
# test does that, as one would. Every wait is bounded.
# Usage: x11-exchange-test.sh <program> <close_x11_window helper> <scratch folder>
set -euo pipefail

if [[ ${1-} != --on-display ]]; then
  program=$(realpath "$1") helper=$(realpath "$2") scratch=$3
  rm -rf "$scratch" && mkdir -p "$scratch/runtime" && chmod 700 "$scratch/runtime"
  cd "$scratch"
  # xvfb-run picks a free display, gives the server an authority file and stops it.
  exec timeout 300 xvfb-run --auto-servernum --server-num=$((100 + RANDOM % 800)) --server-args="-screen 0 1280x1024x24 -nolisten tcp" \
    bash "${BASH_SOURCE[0]}" --on-display "$program" "$helper" </dev/null
fi

program=$2 helper=$3
export XDG_RUNTIME_DIR=$PWD/runtime QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=
# shellcheck source=x11-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11-lib.sh"

# A comma in a name, which CSV quotes, and blanks and brackets in a phone, which fits
# the book as it is.
{
  record "Иванов Иван Иванович" "123-45-67" 30
  record "Петрова Анна" "7654321" 12
  record "Smith, John" "+7 (912) 000" 67
} >book.dat
[[ $(stat -c %s book.dat) -eq 240 ]] || fail "the test's book is $(stat -c %s book.dat) bytes, not 240"
record "Sidorov" "555" 25 >typed.dat
cp book.dat NoteBook.dat

"$program" </dev/null >program.out 2>program.err &
pid=$!
# Whatever happens, the program does not outlive the test.
trap 'kill -9 $pid 2>/dev/null || true' EXIT

main=$(await_window "   Записная книжка")
echo "the main window is up"

# The name field has the focus when the window comes up. A name typed, the cursor at
# its start, and Ctrl+E: the window's export, not the field's end of line.
xdotool type --delay 20 Sidorov
xdotool key Home ctrl+e
files=$(await_window "Экспорт книжки")
# The field with the proposed name has the focus; its text is replaced.
xdotool key ctrl+a
xdotool type --delay 20 copy.csv
xdotool key Return
box=$(await_window "Экспорт книжки" "$files")
[[ -s copy.csv ]] || fail "the box came up, but copy.csv was not written"
echo "the export box is up"
xdotool key Return
await_gone "$box" "Экспорт книжки"
echo "--- copy.csv:"; cat copy.csv; echo "---"
[[ $(grep -c $'\r$' copy.csv) -eq 4 ]] || fail "copy.csv has not a heading and 3 entries"
grep -qF '"Smith, John",+7 (912) 000,67' copy.csv || fail "copy.csv lacks Smith, John as CSV has him"
grep -qF 'Петрова Анна,7654321,12' copy.csv || fail "copy.csv lacks Петрова Анна"
cmp -s NoteBook.dat book.dat || fail "the export changed NoteBook.dat"

# The focus back in the window, where the box took it from: the name field, with the
# name as typed. Tab goes to the age, the phone, the text area, "Считать" and, past the
# disabled "Поиск", to "Добавить".
xdotool windowfocus --sync "$main"
xdotool key Tab && xdotool type --delay 20 25
xdotool key Tab && xdotool type --delay 20 555
xdotool key Tab Tab Tab space
await_file NoteBook.dat 320
cmp -s NoteBook.dat <(cat book.dat typed.dat) \
  || fail "the name field did not keep the name typed before Ctrl+E: NoteBook.dat is $(od -c NoteBook.dat | tail -n +20)"
echo "the name typed before Ctrl+E was added as Sidorov, 555, 25"

# The exported file read into an empty book, from "Добавить", where the focus now is.
rm NoteBook.dat
xdotool key ctrl+i
files=$(await_window "Импорт в книжку")
xdotool type --delay 20 copy.csv
xdotool key Return
box=$(await_window "Импорт в книжку" "$files")
echo "the import question is up"
xdotool key Return
await_gone "$box" "Импорт в книжку"
await_file NoteBook.dat 240
cmp NoteBook.dat book.dat || fail "the book read back from copy.csv is not the book exported"
echo "the book read back from copy.csv is the book exported, byte for byte"

"$helper" "   Записная книжка" "$WAIT" || fail "the main window could not be closed"
for _ in $(seq $((WAIT * 10))); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the program did not exit after its window was closed"
status=0
wait $pid || status=$?
[[ $status -eq 0 ]] || fail "the program exited with $status"
[[ ! -s program.err ]] || fail "the program wrote to stderr: $(cat program.err)"
echo "the window exported and imported the book from the keyboard; the program exited 0"
