#!/usr/bin/env bash
# Builds the Debian package, installs it into a scratch root with dpkg and checks what it
# puts where, its dependencies and its launcher; removing it must leave nothing behind.
# Leaves the package unpacked in <out>/unpacked for the real-window test of the installed program.
# Usage: debian-package-test.sh <build dir> <source dir> <out dir>
set -euo pipefail
build=$1 src=$2 out=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$out" && mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out/deb" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/deb/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: expected one .deb, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "Package: $deb"
dpkg-deb --contents "$deb"

# Exactly these files, with these modes: nothing of the build (tests, objects) may slip in.
expected="-rwxr-xr-x ./usr/bin/notebook
-rwxr-xr-x ./usr/bin/notebook-export
-rwxr-xr-x ./usr/bin/notebook-find
-rwxr-xr-x ./usr/bin/notebook-import
-rwxr-xr-x ./usr/bin/notebook-sync
-rw-r--r-- ./usr/lib/systemd/user/notebook-sync.service
-rw-r--r-- ./usr/lib/systemd/user/notebook-sync.timer
-rw-r--r-- ./usr/share/applications/notebook.desktop
-rw-r--r-- ./usr/share/doc/notebook/changelog.gz
-rw-r--r-- ./usr/share/doc/notebook/copyright
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/notebook.svg
-rw-r--r-- ./usr/share/locale/en/LC_MESSAGES/notebook.mo
-rw-r--r-- ./usr/share/man/man1/notebook-export.1.gz
-rw-r--r-- ./usr/share/man/man1/notebook-find.1.gz
-rw-r--r-- ./usr/share/man/man1/notebook-import.1.gz
-rw-r--r-- ./usr/share/man/man1/notebook-sync.1.gz
-rw-r--r-- ./usr/share/man/man1/notebook.1.gz
-rw-r--r-- ./usr/share/metainfo/org.example.notebook.metainfo.xml
-rw-r--r-- ./usr/share/notebook/MORVEL.HLP"
actual=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $1, $6}' | LC_ALL=C sort -k2)
[[ "$actual" == "$expected" ]] || fail "package files differ:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"

[[ $(dpkg-deb --field "$deb" Package) == notebook ]] || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation2; do
  [[ ",$depends" =~ [,|]\ *$needed[\ ,\(]|[,|]\ *$needed$ ]] || fail "Depends lacks $needed"
done
# On a Wayland desktop the program runs natively only with Qt's Wayland platform.
[[ $(dpkg-deb --field "$deb" Recommends) == "qt6-wayland, fonts-symbola, qt6-translations-l10n" ]] || fail "Recommends: $(dpkg-deb --field "$deb" Recommends)"
# Each dependency must be a Debian package that this machine has, so the package installs here.
IFS=',' read -ra clauses <<<"$depends"
for clause in "${clauses[@]}"; do
  satisfied=no
  IFS='|' read -ra alternatives <<<"$clause"
  for alternative in "${alternatives[@]}"; do
    name=$(awk '{print $1}' <<<"$alternative")
    [[ $(dpkg-query -W -f='${Status}' "$name" 2>/dev/null || true) == "install ok installed" ]] && satisfied=yes
  done
  [[ $satisfied == yes ]] || fail "dependency not installed here: $clause"
done

root="$out/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the libraries, so their absence is no error here. A user
# other than root may install into a root of their own: dpkg asks for root only to own
# what it installs by root, which the scratch root's files need not be.
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >"$out/install.log" 2>&1 \
  || { cat "$out/install.log"; fail "dpkg could not install the package"; }
[[ -x "$root/usr/bin/notebook" ]] || fail "usr/bin/notebook not installed"
# The program looks for its help in ../share/notebook beside its own folder.
cmp -s "$src/help/MORVEL.HLP" "$root/usr/bin/../share/notebook/MORVEL.HLP" || fail "help file not where the program looks"
cmp -s "$src/desktop/notebook.svg" "$root/usr/share/icons/hicolor/scalable/apps/notebook.svg" || fail "icon"
# man reads every installed page without a warning.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  man_out=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [[ -z $man_out ]] || fail "${page##*/}: man page warnings: $man_out"
done
zcat "$root/usr/share/man/man1/notebook.1.gz" | grep -q NoteBook.dat || fail "man page does not say where the book is"
for program in notebook notebook-export notebook-import notebook-find notebook-sync; do
  if readelf -d "$root/usr/bin/$program" | grep -qE 'R(UN)?PATH'; then fail "installed $program carries a run path"; fi
done
# The exchange commands run as installed, and move a book there and back unchanged.
for program in notebook-export notebook-import notebook-find notebook-sync; do
  "$root/usr/bin/$program" --version | grep -q "^$program " || fail "$program --version"
done
exchange="$out/exchange"
mkdir -p "$exchange"
printf 'name,phone,age\nOne,1,1\nTwo,2,2\n' >"$exchange/in.csv"
"$root/usr/bin/notebook-import" --book "$exchange/a.dat" "$exchange/in.csv" >/dev/null || fail "notebook-import"
"$root/usr/bin/notebook-export" --book "$exchange/a.dat" --output "$exchange/a.vcf" || fail "notebook-export"
"$root/usr/bin/notebook-import" --book "$exchange/b.dat" "$exchange/a.vcf" >/dev/null || fail "notebook-import of the export"
cmp -s "$exchange/a.dat" "$exchange/b.dat" || fail "the installed commands do not give the same book back"
# The installed find lists an entry in UTF-8 and counts with grep's statuses.
[[ $("$root/usr/bin/notebook-find" --book "$exchange/a.dat" two) == $'Two\tТел: 2\tВозраст: 2' ]] \
  || fail "notebook-find does not list the entry it finds"
[[ $("$root/usr/bin/notebook-find" --book "$exchange/a.dat" --count) == 2 ]] || fail "notebook-find --count"
status=0
"$root/usr/bin/notebook-find" --book "$exchange/a.dat" --count three >/dev/null || status=$?
[[ $status == 1 ]] || fail "notebook-find finding none ends with $status, not 1"
# The installed sync sends each entry out as a card of its own, and the cards are the book.
"$root/usr/bin/notebook-sync" --book "$exchange/a.dat" "$exchange/cards" >/dev/null || fail "notebook-sync"
cards=("$exchange"/cards/*.vcf)
[[ ${#cards[@]} -eq 2 ]] || fail "notebook-sync wrote ${#cards[@]} cards for a book of 2 entries"
"$root/usr/bin/notebook-import" --book "$exchange/c.dat" "${cards[@]}" >/dev/null || fail "notebook-import of the cards"
cmp -s "$exchange/a.dat" "$exchange/c.dat" || fail "the cards of the installed sync do not give the book back"

# The user units: the service runs the installed command (systemd finds a bare name in
# /usr/bin), the timer starts that service, and installing the package enables neither.
units="$root/usr/lib/systemd/user"
grep -qx 'ExecStart=notebook-sync --book %h/NoteBook.dat --run "vdirsyncer sync contacts" %h/.local/share/notebook/contacts' \
  "$units/notebook-sync.service" || fail "notebook-sync.service does not run the installed notebook-sync"
grep -qx 'Type=oneshot' "$units/notebook-sync.service" || fail "notebook-sync.service is not a one-shot"
grep -qx 'OnCalendar=\*:0/15' "$units/notebook-sync.timer" || fail "notebook-sync.timer does not run every 15 minutes"
grep -qx 'WantedBy=timers.target' "$units/notebook-sync.timer" || fail "notebook-sync.timer cannot be enabled"
enabled=$(find "$root" -path "$root/var" -prune -o -path "$root/usr" -prune -o -print | grep -v "^$root\$" || true)
[[ -z $enabled ]] || fail "installing the package put files outside /usr (enabled a unit?): $enabled"

launcher="$root/usr/share/applications/notebook.desktop"
desktop-file-validate "$launcher" || fail "desktop-file-validate"
key() { grep -m1 "^$1=" "$launcher" | cut -d= -f2-; }
[[ $(key Name) == "Записная книжка" ]] || fail "launcher Name: $(key Name)"
[[ $(key GenericName) =~ ^[[:alnum:][:space:]]+$ ]] || fail "launcher GenericName is not English: $(key GenericName)"
[[ ";$(key Categories)" == *";Office;"* && ";$(key Categories)" == *";ContactManagement;"* ]] \
  || fail "launcher Categories: $(key Categories)"
[[ $(key Icon) == notebook ]] || fail "launcher Icon"
[[ $(key Exec) == *"exec notebook"* && $(key TryExec) == notebook ]] || fail "launcher does not start notebook"

dpkg --root="$root" --log=/dev/null --force-not-root -r notebook >>"$out/install.log" 2>&1 || fail "dpkg could not remove the package"
left=$(find "$root" -path "$root/var" -prune -o ! -type d -print)
[[ -z "$left" ]] || fail "files left after removal: $left"

dpkg-deb -x "$deb" "$out/unpacked"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
