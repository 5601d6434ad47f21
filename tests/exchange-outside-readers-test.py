"""The exports as outside programs read them: the vCard through python3-vobject, the CSV
through Python's csv module. The book is written here byte by byte.

Usage: exchange-outside-readers-test.py <notebook-export> <work folder>
"""
import csv
import io
import os
import shutil
import struct
import subprocess
import sys

import vobject

EXPORT, WORK = sys.argv[1], sys.argv[2]

# (name, phone, age) as the book keeps them; the names as Windows-1251 text.
ENTRIES = [
    ("Иванов Иван Иванович", "+7 495 1234567", 35),
    ("Ёлкина Алёна Петровна", "8-912-000-00-00", 0),
    ("Фирма «Рога и копыта» №5", "(812)555-0000", 120),
    ("Смит, Джон; мл.", "a,b;c", -1),
    ("Путь C:\\книги\\", "\\", 7),
    ("Щ" * 59, "1" * 15, 2147483647),
    ("", "", -2147483648),
    ("Одно", "", 44),
    ("Фамилия  Имя   Отчество Ещё Одно", "", 5),
    ('Кавычка "в" имени', '"', 12),
]


def record(name, phone, age):
    fio, tel = name.encode("cp1251"), phone.encode("cp1251")
    assert len(fio) <= 59 and len(tel) <= 15
    return fio.ljust(60, b"\0") + tel.ljust(16, b"\0") + struct.pack("<i", age)


def export(fmt):
    out = os.path.join(WORK, "book." + fmt)
    subprocess.run([EXPORT, "--format", fmt, "--book", os.path.join(WORK, "NoteBook.dat"),
                    "--output", out], check=True)
    with open(out, "rb") as f:
        return f.read()


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
with open(os.path.join(WORK, "NoteBook.dat"), "wb") as f:
    f.write(b"".join(record(*e) for e in ENTRIES))

data = export("vcard")
lines = data.split(b"\r\n")
check(lines[-1] == b"", "the vCard ends with CRLF")
for number, line in enumerate(lines[:-1], 1):
    check(b"\n" not in line and b"\r" not in line, f"line {number}: a bare line break")
    check(len(line) <= 75, f"line {number}: {len(line)} octets")
    try:
        line.decode("utf-8")
    except UnicodeDecodeError:
        check(False, f"line {number}: a UTF-8 sequence split by folding")
check(any(line.startswith(b" ") for line in lines), "the 59-letter name is folded")

cards = list(vobject.readComponents(data.decode("utf-8")))
check(len(cards) == len(ENTRIES), f"{len(cards)} cards for {len(ENTRIES)} entries")
for card, (name, phone, age) in zip(cards, ENTRIES):
    check(card.version.value == "3.0", f"{name!r}: VERSION")
    check(card.fn.value == name, f"FN {card.fn.value!r} for {name!r}")
    words = name.split()
    expected = (words[0] if words else "", words[1] if len(words) > 1 else "",
                " ".join(words[2:]))
    n = card.n.value
    got = (n.family, n.given, n.additional)
    check(got == expected, f"N {got!r} for {name!r}, expected {expected!r}")
    tel = card.tel.value if hasattr(card, "tel") else ""
    check(tel == phone, f"TEL {tel!r} for {name!r}")
    check(card.contents["x-notebook-age"][0].value == str(age), f"X-NOTEBOOK-AGE for {name!r}")
    check(card.note.value == f"Возраст: {age}", f"NOTE {card.note.value!r} for {name!r}")

data = export("csv")
check(data.startswith(b"\xef\xbb\xbf"), "the CSV starts with a byte-order mark")
check(b"\n" not in data.replace(b"\r\n", b""), "the CSV has CRLF line ends only")
rows = list(csv.reader(io.StringIO(data.decode("utf-8-sig"), newline="")))
check(rows[0] == ["ФИО", "Телефон", "Возраст"], f"header {rows[0]!r}")
check(rows[1:] == [[n, p, str(a)] for n, p, a in ENTRIES], f"rows {rows[1:]!r}")

print(f"{len(ENTRIES)} entries read back by vobject and csv; {len(failures)} failed")
sys.exit(1 if failures else 0)
