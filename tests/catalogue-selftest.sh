#!/usr/bin/env bash
# The catalogue test on a room of code with a fault of each kind (tests/catalogue/): each
# must be named, and the right ways beside them must not be.
# Usage: catalogue-selftest.sh <python3> <catalogue-test.py> <fault room> <work dir>
set -uo pipefail
python=$1 check=$2 room=$3 work=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect <what> <status wanted> <output> <line wanted>... (a leading ! : a line not wanted)
expect() {
  local what=$1 wanted=$2 status=$3 output=$4
  shift 4
  [[ $status == "$wanted" ]] || fail "$what: exit status $status, not $wanted"
  for line in "$@"; do
    if [[ $line == !* ]]; then
      grep -qF -- "${line#!}" <<<"$output" && fail "$what: names what is right: ${line#!}"
    else
      grep -qF -- "$line" <<<"$output" || fail "$what: does not say: $line"
    fi
  done
}

output=$("$python" "$check" complete "$room" "$work/complete" 2>&1)
status=$?
echo "$output"
expect "complete" 1 "$status" "$output" \
  "en.po:18: this message needs to be reviewed by the translator" 'msgid "документ"' \
  "en.po:27: this message is untranslated" 'msgid "Готово"' \
  "this message is used but not defined in" 'msgid "Нет в каталоге"' \
  "lost or changed a placeholder" 'msgid "Файл %s не найден"' 'msgid "Найдено: %1"' \
  '!msgid "%s из %s"'

output=$("$python" "$check" unmarked "$room" "$work/unmarked" "$room/allowed.txt" --strict 2>&1)
status=$?
echo "$output"
expect "unmarked --strict" 1 "$status" "$output" \
  'runtime/Faults.cpp:18: "Не отмечено"' \
  'allowed.txt:3: allowed, but runtime/Faults.cpp no longer has "Удалённый текст"' \
  "FAIL: 1 Russian texts in the code are not marked" \
  '!Faults.cpp:19:' '!ФИО,Телефон,Возраст"' '!"изображение"' '!"Нет в каталоге"'

output=$("$python" "$check" unmarked "$room" "$work/unmarked" "$room/allowed.txt" --report 2>&1)
status=$?
expect "unmarked --report" 0 "$status" "$output" 'runtime/Faults.cpp:18: "Не отмечено"' "REPORT ONLY"

((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
echo "the catalogue test names each fault of the room, and nothing right"
