#!/usr/bin/env bash
# Every text the windows show has its English in po/en.po, with its placeholders: the texts
# marked with _(), N_() and textf() in ui/, forms/ and the core's files that name the undo
# menu's changes and the listing line's labels, as xgettext reads them. msgcmp says which
# the catalogue lacks or leaves untranslated; msgfmt --check, given the formats xgettext
# found, says which translation lost or changed a placeholder (%s, %1$s, Qt's %1).
# Usage: window-texts-test.sh <source tree>
set -euo pipefail
cd "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

xgettext --from-code=UTF-8 --language=C++ --qt --keyword=_ --keyword=N_ --keyword=textf:1 \
  --flag=textf:1:c-format --package-name=notebook -o "$scratch/windows.pot" \
  ui/*.cpp forms/*.cpp notebook/BookHistory.cpp notebook/Listing.cpp 2>"$scratch/xgettext.err" \
  || { cat "$scratch/xgettext.err"; exit 1; }
count=$(grep -c '^msgid ' "$scratch/windows.pot")
(( count > 100 )) || { echo "FAIL: only $count texts found in the windows' code"; exit 1; }

status=0
msgcmp po/en.po "$scratch/windows.pot" || { echo "FAIL: texts without their English above"; status=1; }
# The catalogue's entries for these texts, with the formats as the code has them.
msgmerge --quiet --no-fuzzy-matching --no-wrap po/en.po "$scratch/windows.pot" -o "$scratch/windows.po"
msgattrib --no-obsolete "$scratch/windows.po" -o "$scratch/windows.po"
msgfmt --check -o /dev/null "$scratch/windows.po" || { echo "FAIL: a translation lost a placeholder"; status=1; }
echo "$count texts of the windows checked"
exit $status
