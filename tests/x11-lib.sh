# What the tests of the real program on an X server share: the book's entries written
# byte by byte, an X server of the test's own, and bounded waits for the program's
# windows and files (xdotool). await_window checks that the window it finds is $pid's.
WAIT=30  # seconds any one thing may take to happen

fail() { echo "FAIL: $*" >&2; exit 1; }

# One entry of the book: the name and the phone in Windows-1251, padded with zero bytes
# to 60 and 16 bytes, the age as a 32-bit little-endian integer.
record() {
  field "$1" 60
  field "$2" 16
  local age=$3
  # shellcheck disable=SC2059 # the format is the four bytes' escapes
  printf "$(printf '\\x%02x' $((age & 255)) $((age >> 8 & 255)) $((age >> 16 & 255)) $((age >> 24 & 255)))"
}
field() {
  local size
  size=$(printf %s "$1" | iconv -f UTF-8 -t CP1251 | wc -c)
  printf %s "$1" | iconv -f UTF-8 -t CP1251
  head -c $(($2 - size)) /dev/zero
}

# The ids of the shown windows whose title is $1 exactly.
shown() {
  local id
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do echo "$id"; done
}

# Waits for a shown window titled $1 other than the window $2 (a dialog of the same title
# it follows), hands it the focus and prints its id.
await_window() {
  local id
  for _ in $(seq $((WAIT * 10))); do
    kill -0 $pid 2>/dev/null || fail "the program ended while the test waited for \"$1\""
    for id in $(shown "$1"); do
      if [[ $id != "${2-}" ]]; then
        # The program's own window, not one another process shows for it.
        [[ $(xdotool getwindowpid "$id" 2>/dev/null) == "$pid" ]] || fail "\"$1\" is not the program's window"
        xdotool windowfocus --sync "$id"
        echo "$id"
        return
      fi
    done
    sleep 0.1
  done
  fail "no window \"$1\" was shown within $WAIT s"
}

await_gone() {
  for _ in $(seq $((WAIT * 10))); do
    [[ " $(shown "$2" | tr '\n' ' ') " != *" $1 "* ]] && return
    sleep 0.1
  done
  fail "the window \"$2\" stayed open"
}

await_file() {
  for _ in $(seq $((WAIT * 10))); do
    [[ -e $1 && $(stat -c %s "$1") -ge $2 ]] && return
    sleep 0.1
  done
  fail "$1 did not reach $2 bytes"
}

# How many windows of the program are shown (a popup menu is one).
shown_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }

# Opens the text area's context menu with a right click at (x, y) in the main window, the
# window $main, and waits for it to show.
menu_at() {
  local before
  before=$(shown_count)
  xdotool mousemove --window "$main" "$1" "$2" click 3
  for _ in $(seq $((WAIT * 10))); do
    [[ $(shown_count) -gt $before ]] && return
    sleep 0.1
  done
  fail "no menu was shown after a right click at $1,$2"
}

# Waits for NoteBook.dat to be the file $1 byte for byte; $2 says what that is.
await_book() {
  for _ in $(seq $((WAIT * 10))); do
    cmp -s NoteBook.dat "$1" && return
    sleep 0.1
  done
  fail "NoteBook.dat is not $2: $(od -c NoteBook.dat | head -20)"
}

# An X server of the test's own (Xvfb, on a free display it picks and says itself: no race
# with another test's), the whole test bounded by $1 seconds (below ctest's own limit,
# which would end it without the trap), and the program ($pid, once the test starts it)
# and the server stopped whatever ends the script: a signal ends it through its exit.
own_x_server() {
  pid="" xvfb="" watchdog=""
  trap stop_own_x_server EXIT
  trap 'exit 1' INT TERM HUP
  (sleep "$1" && kill -TERM $$) </dev/null >/dev/null 2>&1 &
  watchdog=$!
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >xvfb.log 2>&1 3>display.number &
  xvfb=$!
  for _ in $(seq $((WAIT * 10))); do [[ -s display.number ]] && break; sleep 0.1; done
  [[ -s display.number ]] || fail "Xvfb did not start: $(cat xvfb.log)"
  DISPLAY=:$(tr -d '\n' <display.number)
  export DISPLAY
  for _ in $(seq $((WAIT * 10))); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"
}
stop_own_x_server() {
  [[ -z $pid ]] || kill -9 "$pid" 2>/dev/null || true
  [[ -z $xvfb ]] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || true
  [[ -z $watchdog ]] || kill "$watchdog" 2>/dev/null || true
}
