#!/usr/bin/env bash
# Printing on a real X server (Xvfb, no window manager, Qt's X11 platform), as a user does
# it with the keyboard and the mouse (xdotool):
#   - "Считать" lists a book of three entries; Ctrl+P from the "Считать" button brings up
#     the print preview, "Печать списка", and Escape closes it;
#   - a right click on the text area and the menu's "Сохранить как PDF…" (the third entry
#     from its end) open the save dialog; the name typed there and Enter write the PDF,
#     whose text (pdftotext) holds the three entries;
#   - the window closed as a window manager closes it, the program exits 0 and says
#     nothing on stderr.
# The program and the X server are stopped whatever happens, and every wait is bounded.
# Usage: x11-print-test.sh <program> <close_x11_window helper> <scratch folder>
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
  record "Иванова Анна Петровна" "+79031112233" 30
  record "Smith John" "555-0100" -5
  record "Щукин Олег" "123-45-67" 50
} >NoteBook.dat

"$program" </dev/null >program.out 2>program.err &
pid=$!

# How many windows of the program are shown (a popup menu is one).
shown_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }

main=$(await_window "   Записная книжка")
echo "the main window is up"
# From the name field: the age, the phone, the text area, then "Считать".
xdotool key Tab Tab Tab Tab space
sleep 0.5
xdotool key ctrl+p
preview=$(await_window "Печать списка")
echo "Ctrl+P brought up the print preview"
xdotool key Escape
await_gone "$preview" "Печать списка"
echo "Escape closed it"

# Memo1 stands at 8,136 in the window: a point inside its first line.
before=$(shown_count)
xdotool mousemove --window "$main" 120 150 click 3
for _ in $(seq $((WAIT * 10))); do [[ $(shown_count) -gt $before ]] && break; sleep 0.1; done
[[ $(shown_count) -gt $before ]] || fail "no menu was shown after a right click on the text area"
# From the menu's end: "Экспорт…", "Импорт…", then "Сохранить как PDF…".
xdotool key Up Up Up Return
await_window "Сохранить список как PDF" >/dev/null
xdotool key ctrl+a
xdotool type --delay 20 list.pdf
xdotool key Return
await_file list.pdf 1000
# The file is renamed into place whole; its text is read once it is there.
text=""
for _ in $(seq $((WAIT * 4))); do
  text=$(pdftotext -layout list.pdf - 2>/dev/null) && [[ $text == *"Щукин Олег"* ]] && break
  sleep 0.25
done
for entry in "Иванова Анна Петровна +\\+79031112233 +30" "Smith John +555-0100 +-5" "Щукин Олег +123-45-67 +50"; do
  grep -Eq "^ *$entry *$" <<<"$text" || fail "the PDF has no line \"$entry\": $text"
done
grep -q "записей: 3" <<<"$text" || fail "the PDF does not say it holds three entries: $text"
echo "the menu's Сохранить как PDF… wrote the three entries"

"$helper" "   Записная книжка" "$WAIT" || fail "the main window could not be closed"
for _ in $(seq $((WAIT * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not exit after its window was closed"
status=0
wait "$pid" || status=$?
pid=""
[[ $status -eq 0 ]] || fail "the program exited with $status"
[[ ! -s program.err ]] || fail "the program wrote to stderr: $(cat program.err)"
echo "the listing was previewed and saved as PDF; the program exited 0"
