#!/usr/bin/env python3
"""Every text the program shows has its translation in each catalogue, po/LANG.po.

The texts are written in Russian in the code and marked for translation with _(), N_()
and textf() (runtime/Translation.h). GNU gettext's own tools judge them:

  complete   xgettext takes every marked text out of the code; msgcmp fails on one that a
             catalogue lacks, leaves untranslated or keeps fuzzy; msgfmt --check-format
             fails on a translation that lost or changed a placeholder. The flags come from
             the code (textf's first argument is a format, and Qt's %1 one), so a catalogue that forgets its
             "c-format" is checked all the same.
  unmarked   xgettext --extract-all takes every string literal out of the code; a Russian
             one that is not marked is a text an English desktop would get in Russian,
             unless tests/untranslated-texts.txt allows it there with its reason (the texts of
             the book's files, and those the readers recognise in other programs' files).
             --report lists them and passes; --strict fails on any, and on an allowed text
             that the code no longer has.

Usage: catalogue-test.py complete <source dir> <work dir>
       catalogue-test.py unmarked <source dir> <work dir> <allowed texts> --report|--strict
"""
import pathlib
import re
import shutil
import subprocess
import sys

# The folders of the program's code: the core, the commands and the windows.
FOLDERS = ["runtime", "text", "store", "notebook", "exchange", "sync", "forms", "commands", "ui"]
XGETTEXT = ["xgettext", "--from-code=UTF-8", "--language=C++", "--no-wrap", "--add-location=full",
            "--force-po"]
# The marks of runtime/Translation.h, and no others (-k alone drops gettext's own). A
# window's text filled with QString::arg() has Qt's %1, which --qt tells as a format too.
MARKS = ["-k", "-k_", "-kN_", "-ktextf:1", "--flag=textf:1:c-format", "--qt"]
CYRILLIC = re.compile("[\u0400-\u04FF]")


def sources(root):
    return sorted(str(path.relative_to(root)) for folder in FOLDERS
                  for path in (root / folder).rglob("*") if path.suffix in (".cpp", ".h"))


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


def entries(pot):
    """(msgid as the catalogue spells it, [file:line, ...]) of each entry of a .pot."""
    found, locations, msgid, in_msgid = [], [], None, False
    for line in pathlib.Path(pot).read_text(encoding="utf-8").splitlines():
        if line.startswith("#:"):
            locations += line[2:].split()
        elif line.startswith("msgid "):
            msgid, in_msgid = line[7:-1], True
        elif line.startswith('"') and in_msgid:
            msgid += line[1:-1]
        elif line.startswith("msgstr"):
            if msgid:  # not the header
                found.append((msgid, locations))
            locations, msgid, in_msgid = [], None, False
    return found


def extract_marked(root, work):
    pot = work / "marked.pot"
    done = run(XGETTEXT + MARKS + ["-o", str(pot)] + sources(root), cwd=root)
    if done.returncode != 0:
        sys.exit(f"FAIL: xgettext could not read the marked texts:\n{done.stderr}")
    return pot


def entry_around(path, number):
    """The entry of a .po file that holds this line, as msgfmt names the line."""
    lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    start = number - 1
    while start > 0 and lines[start - 1].strip():
        start -= 1
    end = number - 1
    while end < len(lines) and lines[end].strip():
        end += 1
    return "\n".join("    " + line for line in lines[start:end])


def report_with_entries(lines):
    """gettext's findings, each error with the entry it names, so that the text is seen."""
    for line in lines:
        print("  " + line)
        place = re.match(r"(.+?\.pot?):(\d+): (?!warning)", line)
        if place and pathlib.Path(place.group(1)).is_file():
            print(entry_around(place.group(1), int(place.group(2))))


def complete(root, work):
    pot = extract_marked(root, work)
    marked = len(entries(pot))
    catalogues = sorted((root / "po").glob("*.po"))
    failures = 0
    for catalogue in catalogues:
        name = catalogue.relative_to(root)
        compared = run(["msgcmp", "-N", str(catalogue), str(pot)])
        missing = [line for line in compared.stderr.splitlines() if "warning: this message is not used" not in line]
        if compared.returncode != 0:
            failures += 1
            print(f"FAIL: {name} does not translate every marked text (msgcmp {name} marked.pot):")
            report_with_entries(missing)
        # The catalogue with the code's flags on it, each entry as the code marks it.
        merged = work / f"{catalogue.stem}.merged.po"
        merged.unlink(missing_ok=True)
        merging = run(["msgmerge", "--quiet", "--no-fuzzy-matching", "--no-wrap", "-o", str(merged),
                       str(catalogue), str(pot)])
        if merging.returncode != 0:
            failures += 1
            print(f"FAIL: msgmerge could not read {name}:\n{merging.stderr}")
            continue
        if not merged.exists():  # msgmerge writes nothing when the code marks no text
            continue
        # --use-fuzzy: msgmerge makes fuzzy a translation whose placeholders no longer match.
        checked = run(["msgfmt", "--check", "--use-fuzzy", "-o", "/dev/null", str(merged)])
        if checked.returncode != 0:
            failures += 1
            print(f"FAIL: {name} has translations that lost or changed a placeholder (msgfmt --check-format):")
            report_with_entries(checked.stderr.splitlines())
    if failures:
        return 1
    print(f"{marked} marked texts, each translated with its placeholders in "
          + ", ".join(str(c.relative_to(root)) for c in catalogues))
    return 0


def allowed_texts(path):
    """The allowed texts: each line the file, the text in double quotes as the catalogue
    spells it, and why it stays Russian there."""
    allowed = {}
    for number, line in enumerate(pathlib.Path(path).read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        entry = re.fullmatch(r'(\S+)\s+"((?:[^"\\]|\\.)*)"\s+(\S.*)', line)
        if not entry:
            sys.exit(f"FAIL: {path}:{number}: not a file, a quoted text and its reason: {line}")
        allowed[(entry.group(1), entry.group(2))] = number
    return allowed


def unmarked(root, work, allowed_file, strict):
    marked = {(msgid, place) for msgid, places in entries(extract_marked(root, work)) for place in places}
    # xgettext refuses a literal of raw bytes (a file signature) as text that is no UTF-8;
    # such bytes are no text to translate, so in a copy their escapes become plain letters,
    # line for line.
    tree = work / "tree"
    shutil.rmtree(tree, ignore_errors=True)
    for name in sources(root):
        copy = tree / name
        copy.parent.mkdir(parents=True, exist_ok=True)
        text = (root / name).read_text(encoding="utf-8")
        copy.write_text(re.sub(r"\\x([0-9A-Fa-f])", r"\\\\x\1", text), encoding="utf-8")
    pot = work / "all.pot"
    done = run(XGETTEXT + ["--extract-all", "-o", str(pot)] + sources(root), cwd=tree)
    if done.returncode != 0:
        sys.exit(f"FAIL: xgettext could not read the code's texts:\n{done.stderr}")

    allowed = allowed_texts(allowed_file)
    used = set()
    found = []
    for msgid, places in entries(pot):
        msgid = msgid.replace("\\\\x", "\\x")  # the escapes of the copy as the code has them
        if not CYRILLIC.search(msgid):
            continue
        for place in places:
            if (msgid, place) in marked:
                continue
            key = (place.rpartition(":")[0], msgid)
            if key in allowed:
                used.add(key)
                continue
            found.append((place, msgid))
    stale = sorted(set(allowed) - used, key=allowed.get)

    def place_order(item):
        name, _, line = item[0].rpartition(":")
        return name, int(line)

    found.sort(key=place_order)
    for place, msgid in found:
        print(f'{place}: "{msgid}"')
    for name, msgid in stale:
        print(f'{allowed_file}:{allowed[(name, msgid)]}: allowed, but {name} no longer has "{msgid}"')
    summary = (f"{len(found)} Russian texts in the code are not marked for translation"
               f" (mark them with _(), N_() or textf(), or allow them in {allowed_file} with the reason)")
    if stale:
        summary += f"; {len(stale)} allowed texts are gone from the code"
    if not found and not stale:
        print("Every Russian text in the code is marked for translation or allowed with its reason")
        return 0
    if strict:
        print("FAIL: " + summary)
        return 1
    print("REPORT ONLY (NOTEBOOK_CATALOGUE_STRICT is OFF): " + summary)
    return 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "complete":
        root, work = pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]).resolve()
        work.mkdir(parents=True, exist_ok=True)
        return complete(root, work)
    if len(argv) == 5 and argv[0] == "unmarked" and argv[4] in ("--report", "--strict"):
        root, work = pathlib.Path(argv[1]).resolve(), pathlib.Path(argv[2]).resolve()
        work.mkdir(parents=True, exist_ok=True)
        return unmarked(root, work, argv[3], argv[4] == "--strict")
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
