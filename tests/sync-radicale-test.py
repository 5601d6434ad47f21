"""notebook-sync with a real CardDAV server: Radicale on 127.0.0.1, and vdirsyncer carrying
the cards between the server and two vdirs, the book's and a phone's. The books are
written here byte by byte; the cards that reach the phone are read back with
python3-vobject.

Usage: sync-radicale-test.py <notebook-sync> <work folder> [case ...]

With case names (see CASES at the end), only those cases run. The work folder is emptied
first and kept afterwards for a look; Radicale's collections live in a temporary folder
that is removed, and the server is stopped whatever happens.
"""
import collections
import ctypes
import datetime
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.error
import urllib.request

import vobject

SYNC = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
ONLY = sys.argv[3:]
VDIRSYNCER = shutil.which("vdirsyncer") or "/usr/bin/vdirsyncer"
# Radicale is a Python module: the same Debian Python that runs this file runs it.
PYTHON = sys.executable
USER = "notebook"
STORAGE_PREFIX = "notebook-sync-radicale-"

# Each wait of this test has a bound; these are generous for a loaded two-core machine.
SERVER_START_SECONDS = 60
COMMAND_SECONDS = 900


# --- Children that die with this test ------------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # A child left behind when the test is killed outright (a CTest timeout) would keep
    # its port and folders: the kernel sends it SIGTERM when this process ends.
    _libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _terminate_on_signal(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


signal.signal(signal.SIGTERM, _terminate_on_signal)
signal.signal(signal.SIGHUP, _terminate_on_signal)

ENV = dict(os.environ)
ENV.setdefault("LANG", "C.UTF-8")


# --- Checks --------------------------------------------------------------------------

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("  FAIL:", what)
    return ok


def say(*words):
    print(*words, flush=True)


# --- The book, byte by byte ----------------------------------------------------------

def record(name, phone, age):
    """One 80-byte entry: the name in 60 bytes, the phone in 16, both Windows-1251 and
    zero-padded, and the age as a little-endian int32."""
    fio, tel = name.encode("cp1251"), phone.encode("cp1251")
    assert len(fio) <= 59 and len(tel) <= 15, (name, phone)
    return fio.ljust(60, b"\0") + tel.ljust(16, b"\0") + struct.pack("<i", age)


def write_book(path, entries):
    with open(path, "wb") as f:
        f.write(b"".join(record(*e) for e in entries))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def parse_book(data):
    assert len(data) % 80 == 0, f"the book is {len(data)} bytes, not whole entries"
    entries = []
    for at in range(0, len(data), 80):
        r = data[at:at + 80]
        entries.append((r[:60].split(b"\0")[0].decode("cp1251"),
                        r[60:76].split(b"\0")[0].decode("cp1251"),
                        struct.unpack("<i", r[76:80])[0]))
    return entries


def book_entries(path):
    return parse_book(read_bytes(path)) if os.path.exists(path) else []


SURNAMES = ["Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев",
            "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев",
            "Лебедев", "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов"]
GIVEN = ["Иван", "Пётр", "Алексей", "Сергей", "Андрей", "Дмитрий", "Михаил", "Николай",
         "Юрий", "Олег", "Ефим", "Яков"]
PATRONYMICS = ["Иванович", "Петрович", "Сергеевич", "Андреевич", "Ильич", "Фомич",
               "Юрьевич", "Олегович"]
PHONE_STYLES = ["+7 495 {a:03d}{b:04d}", "8-9{c:02d}-{a:03d}-{d:02d}-{e:02d}",
                "({c:03d}){a:03d}-{b:04d}", "+79{c:02d}{a:03d}{b:04d}", "{a:03d}-{d:02d}-{e:02d}"]


def people(count, tag=""):
    """count distinct (name, phone, age) entries of the kind a book holds."""
    out = []
    for i in range(count):
        name = (f"{SURNAMES[i % 20]} {GIVEN[i // 20 % 12]} {PATRONYMICS[i // 240 % 8]}"
                f" {tag}{i}")
        a, b, c, d, e = i % 1000, (i * 7919) % 10000, i % 97, i % 100, (i * 31) % 100
        phone = PHONE_STYLES[i % len(PHONE_STYLES)].format(a=a, b=b, c=c, d=d, e=e)
        out.append((name, phone, (i * 37) % 101))
    return out


# --- Cards and vdirs -----------------------------------------------------------------

def card_text(uid, fn=None, tels=(), extra=()):
    """A vCard 3.0 as a phone writes it: tels are (parameters, number)."""
    lines = ["BEGIN:VCARD", "VERSION:3.0", f"UID:{uid}"]
    if fn is not None:
        lines.append("FN:" + fn)
        words = fn.split()
        lines.append("N:" + ";".join([words[0] if words else "",
                                      words[1] if len(words) > 1 else "",
                                      " ".join(words[2:]), "", ""]))
    lines += [f"TEL{params}:{number}" for params, number in tels]
    lines += list(extra)
    lines.append("END:VCARD")
    return "\r\n".join(lines) + "\r\n"


def write_card(folder, uid, text):
    path = os.path.join(folder, uid + ".vcf")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return path


def vdir_files(folder):
    """The cards of a vdir: the names that vdirsyncer reads, .vcf and not hidden."""
    if not os.path.isdir(folder):
        return []
    return sorted(n for n in os.listdir(folder)
                  if n.endswith(".vcf") and not n.startswith("."))


def read_vdir(folder):
    """{file name: vobject card} for every card of the vdir."""
    cards = {}
    for name in vdir_files(folder):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        try:
            found = list(vobject.readComponents(data.decode("utf-8")))
        except Exception as e:  # vobject's own errors, or text that is not UTF-8
            check(False, f"{folder}/{name}: vobject cannot read it: {type(e).__name__}: {e}")
            continue
        check(len(found) == 1, f"{folder}/{name}: {len(found)} cards in one file")
        if found:
            cards[name] = found[0]
    return cards


def card_value(card, key):
    items = card.contents.get(key, [])
    return items[0].value if items else None


def contact(card):
    """(name, phone, age) as a card carries them; age from X-NOTEBOOK-AGE, or None."""
    age = card_value(card, "x-notebook-age")
    return (card_value(card, "fn") or "", card_value(card, "tel") or "",
            int(age) if age is not None else None)


def phone_contact(card):
    """(name, phone) of a card, for cards made on the phone that carry no age."""
    return (card_value(card, "fn") or "", card_value(card, "tel") or "")


def snapshot(folder):
    """{name: (inode, mtime, size)} of every file in the folder, hidden ones too."""
    out = {}
    if os.path.isdir(folder):
        for entry in os.scandir(folder):
            st = entry.stat()
            out[entry.name] = (st.st_ino, st.st_mtime_ns, st.st_size)
    return out


def contents(folder):
    """{name: digest} of every file in the folder with something in it. Empty files are
    left out: taking a lock may make or touch one, and that writes nothing."""
    out = {}
    if os.path.isdir(folder):
        for entry in os.scandir(folder):
            if entry.is_file() and entry.stat().st_size:
                out[entry.name] = hashlib.sha256(read_bytes(entry.path)).hexdigest()
    return out


def only_cards(snap):
    return {n: v for n, v in snap.items() if n.endswith(".vcf") and not n.startswith(".")}


def duplicates(counter):
    return {k: n for k, n in counter.items() if n > 1}


def mentions(text, *words):
    return any(w and w in text for w in words)


# --- The server ----------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Radicale:
    """Radicale 3 on 127.0.0.1 without passwords: any user name is let in, and each user
    may write only under /<user>/. The collections live on tmpfs when there is one:
    Radicale syncs every card it writes to disk, which dominates its time otherwise."""

    def __init__(self, work):
        self.work = work
        base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) \
            else tempfile.gettempdir()
        self._remove_orphans(base)
        self.storage = tempfile.mkdtemp(prefix=f"{STORAGE_PREFIX}{os.getpid()}-", dir=base)
        self.proc = None
        self.port = None
        self.log = os.path.join(work, "radicale.log")

    @staticmethod
    def _remove_orphans(base):
        """The storage of a run that was killed outright could not be removed by it: its
        name carries the run's process id, and a run no longer there gets it removed."""
        for name in os.listdir(base):
            if not name.startswith(STORAGE_PREFIX):
                continue
            pid = name[len(STORAGE_PREFIX):].split("-")[0]
            if pid.isdigit() and not os.path.exists(f"/proc/{pid}"):
                say(f"  removing {base}/{name}, left by a run that was killed")
                shutil.rmtree(os.path.join(base, name), ignore_errors=True)

    def start(self):
        # Another program may take the free port between our look and Radicale's bind:
        # then Radicale exits at once and another port is tried.
        for attempt in range(5):
            self.port = free_port()
            conf = os.path.join(self.work, "radicale.conf")
            with open(conf, "w") as f:
                f.write(f"""[server]
hosts = 127.0.0.1:{self.port}
[auth]
type = none
[rights]
type = owner_only
[storage]
filesystem_folder = {self.storage}/collections
[web]
type = none
[logging]
level = warning
""")
            say(f"$ {PYTHON} -m radicale --config {conf}   (port {self.port}, storage {self.storage})")
            with open(self.log, "ab") as log:
                self.proc = subprocess.Popen([PYTHON, "-m", "radicale", "--config", conf],
                                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                             preexec_fn=_die_with_parent, env=ENV)
            deadline = time.monotonic() + SERVER_START_SECONDS
            while time.monotonic() < deadline and self.proc.poll() is None:
                try:
                    self.request("OPTIONS", "/")
                except urllib.error.HTTPError:
                    pass  # an answer all the same
                except (urllib.error.URLError, ConnectionError, OSError):
                    time.sleep(0.1)
                    continue
                say("  Radicale answers")
                return
            if self.proc.poll() is None:
                raise RuntimeError(f"Radicale did not answer in {SERVER_START_SECONDS} s; "
                                   f"see {self.log}")
            say(f"  Radicale exited with {self.proc.returncode}; trying another port")
        raise RuntimeError(f"Radicale would not start; see {self.log}")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            say("$ stopping Radicale")
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=15)
        shutil.rmtree(self.storage, ignore_errors=True)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def request(self, method, path, body=None, headers=None):
        req = urllib.request.Request(self.url(path), data=body, method=method,
                                     headers=dict(headers or {}))
        req.add_header("Authorization", "Basic bm90ZWJvb2s6bm90ZWJvb2s=")  # notebook:notebook
        with urllib.request.urlopen(req, timeout=COMMAND_SECONDS) as answer:
            return answer.status, answer.read()

    def make_addressbook(self, name):
        """An address book collection /notebook/<name>/, made as CardDAV clients make one."""
        body = f"""<?xml version="1.0" encoding="utf-8"?>
<D:mkcol xmlns:D="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav"><D:set><D:prop>
<D:resourcetype><D:collection/><CR:addressbook/></D:resourcetype>
<D:displayname>{name}</D:displayname></D:prop></D:set></D:mkcol>""".encode()
        status, _ = self.request("MKCOL", f"/{USER}/{name}/", body,
                                 {"Content-Type": "application/xml; charset=utf-8"})
        say(f"  MKCOL /{USER}/{name}/ -> {status}")
        return f"/{USER}/{name}/"

    def put_addressbook(self, path, texts):
        """The whole address book in one request, as a phone's first upload can send it.
        Radicale checks each card uploaded alone against every card already there, so
        10,000 cards one by one take the better part of an hour; one PUT takes seconds."""
        body = "".join(texts).encode("utf-8")
        began = time.monotonic()
        status, _ = self.request("PUT", path, body, {"Content-Type": "text/vcard"})
        say(f"  PUT {path} ({len(texts)} cards in one request) -> {status} "
            f"in {time.monotonic() - began:.1f} s")


# --- One case's folders: the book, its vdir, the phone, vdirsyncer's pairs -------------

class Place:
    """A case's own folder and its own address book on the server, so that cases do not
    see each other's cards. Pair "book": the book's vdir <-> the server; pair "phone":
    the phone's vdir <-> the same address book."""

    def __init__(self, server, name, book_vdir_exists=True, merge_conflicts=True):
        self.server = server
        self.root = os.path.join(WORK, name)
        os.makedirs(self.root)
        self.book = os.path.join(self.root, "NoteBook.dat")
        self.dir = os.path.join(self.root, "book-vdir")
        self.phone = os.path.join(self.root, "phone")
        self.conf = os.path.join(self.root, "vdirsyncer.conf")
        self.path = server.make_addressbook(name)
        # vdirsyncer's filesystem storage wants its folder to exist: discover would ask on
        # stdin whether to make it, and with no terminal the question fails.
        os.makedirs(self.dir)
        os.makedirs(self.phone)
        os.makedirs(os.path.join(self.root, "vdirsyncer-status"))
        url = server.url(self.path)
        storages = ""
        # vdirsyncer reads each value as JSON: the folders' names are written as JSON
        # strings, whatever blanks, quotes or letters they hold.
        for pair, folder in (("book", self.dir), ("phone", self.phone)):
            # As the README sets it up: a card changed both in the book's vdir and on the
            # server since vdirsyncer last ran is merged by notebook-sync --merge.
            merge = json.dumps(["command", SYNC, "--merge"])
            wins = f"\nconflict_resolution = {merge}" if pair == "book" and merge_conflicts else ""
            storages += f"""
[pair {pair}]
a = "{pair}_vdir"
b = "{pair}_server"
collections = null{wins}

[storage {pair}_vdir]
type = "filesystem"
path = {json.dumps(folder)}
fileext = ".vcf"

[storage {pair}_server]
type = "carddav"
url = "{url}"
username = "{USER}"
password = "{USER}"
"""
        with open(self.conf, "w") as f:
            status = json.dumps(os.path.join(self.root, "vdirsyncer-status"))
            f.write(f'[general]\nstatus_path = {status}\n' + storages)
        self.vdirsyncer("discover")

    def sync_book_command(self):
        # --run splits its command at blanks, where quotes ('...', "...") and a backslash
        # keep a blank in its word as in a shell: shlex's quoting holds each path whole.
        return shlex.join([VDIRSYNCER, "-c", self.conf, "sync", "book"])

    def vdirsyncer(self, *args, may_fail=False):
        cmd = [VDIRSYNCER, "-c", self.conf, *args]
        say("$ " + shlex.join(cmd))
        began = time.monotonic()
        r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=COMMAND_SECONDS, cwd=self.root, env=ENV)
        took = time.monotonic() - began
        lines = (r.stdout + r.stderr).splitlines()
        counts = collections.Counter()
        for line in lines:
            for kind in ("Copying (uploading)", "Copying (updating)", "Deleting"):
                if line.startswith(kind):
                    counts[kind] += 1
        say(f"  exit {r.returncode} in {took:.1f} s; "
            + (", ".join(f"{k}: {n}" for k, n in counts.items()) or "nothing to carry"))
        if r.returncode != 0 or may_fail:
            say("\n".join("  | " + line for line in lines[-30:]))
        if r.returncode != 0 and not may_fail:
            raise RuntimeError(f"vdirsyncer {' '.join(args)} failed with {r.returncode}")
        return r

    def sync(self, *options, book=None, run_book=False, quiet=False):
        """notebook-sync on this place's book and vdir; returns the finished process."""
        cmd = [SYNC, "--book", book or self.book]
        if run_book:
            cmd += ["--run", self.sync_book_command()]
        cmd += [*options, self.dir]
        return run_sync(cmd, self.root, quiet)

    def book_bytes(self):
        return read_bytes(self.book) if os.path.exists(self.book) else b""


def run_sync(cmd, cwd, quiet=False):
    say("$ " + shlex.join(cmd))
    began = time.monotonic()
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=COMMAND_SECONDS, cwd=cwd, env=ENV, preexec_fn=_die_with_parent)
    r.out = r.stdout.decode("utf-8", "replace")
    r.err = r.stderr.decode("utf-8", "replace")
    say(f"  exit {r.returncode} in {time.monotonic() - began:.1f} s")
    for label, text in (("stdout", r.out), ("stderr", r.err)):
        lines = text.splitlines()
        if quiet and len(lines) > 12:
            lines = lines[:6] + [f"... {len(lines) - 12} more lines ..."] + lines[-6:]
        for line in lines:
            say(f"  {label}| {line}")
    return r


def age_on(birthday, day):
    return day.year - birthday.year - ((day.month, day.day) < (birthday.month, birthday.day))


def compacted(phone):
    """A phone as the import stores it: as written when it fits in 15 characters, else
    without spaces, hyphens, dots, slashes and brackets."""
    if len(phone) <= 15:
        return phone
    return "".join(c for c in phone if c not in " -./()")


# --- The cases -----------------------------------------------------------------------

def thousand_entries_reach_the_phone(server):
    """A book of 1,000 entries goes out through the server to the phone whole: every
    entry, duplicates and odd characters included, is one card on the phone with its
    name, phone and age."""
    place = Place(server, "thousand-out")
    entries = people(990)
    entries += [
        ("Щ" * 59, "1" * 15, 2147483647),                  # the longest name and phone
        ("Смит, Джон; мл.", "a,b;c", 44),                   # vCard's separators
        ("Путь C:\\книги\\", "\\", 7),                      # its escape character
        ("Ёлкина Алёна Петровна", "", 0),                   # no phone
        ("Одно", "8-912-000-00-00", -1),
        ("Кавычка \"в\" имени", "\"", 12),
        ("Фирма «Рога и копыта» №5", "(812)555-0000", 120),
        ("Иванов Иван Иванович", "+7 495 1234567", 35),     # the same entry twice:
        ("Иванов Иван Иванович", "+7 495 1234567", 35),     # two cards
        ("Фамилия  Имя   Отчество Ещё", "", 5),
    ]
    write_book(place.book, entries)
    before = place.book_bytes()
    say(f"  the book: {len(entries)} entries, {len(before)} bytes")

    r = place.sync(run_book=True)
    check(r.returncode == 0, f"notebook-sync --run: exit {r.returncode}")
    check("1000" in re.sub(r"(?<=\d)[ \u00a0\u202f](?=\d{3})", "", r.out),
          "the summary counts the 1000 entries sent out")
    check(place.book_bytes() == before, "the book is unchanged by sending it out")
    place.vdirsyncer("sync", "phone")

    dir_cards = read_vdir(place.dir)
    phone_cards = read_vdir(place.phone)
    say(f"  the book's vdir: {len(dir_cards)} cards; the phone: {len(phone_cards)} cards")
    check(len(dir_cards) == len(entries), f"{len(dir_cards)} cards in the book's vdir")
    check(len(phone_cards) == len(entries), f"{len(phone_cards)} cards on the phone")
    got = collections.Counter(contact(c) for c in phone_cards.values())
    want = collections.Counter(entries)
    check(got == want, f"the phone's cards differ from the book: missing "
                       f"{list((want - got).items())[:5]}, extra {list((got - want).items())[:5]}")
    for name, card in dir_cards.items():
        uid = card_value(card, "uid")
        check(name == f"{uid}.vcf", f"{name}: the file is not named by its UID {uid!r}")
    dir_uids = collections.Counter(card_value(c, "uid") for c in dir_cards.values())
    phone_uids = collections.Counter(card_value(c, "uid") for c in phone_cards.values())
    check(not duplicates(dir_uids), f"UIDs used twice: {list(duplicates(dir_uids))[:5]}")
    check(dir_uids == phone_uids, "the phone's cards carry the UIDs of the book's vdir")
    for card in phone_cards.values():
        name, _, age = contact(card)
        if not check(card_value(card, "version") == "3.0", f"{name!r}: VERSION") or \
                not check(card_value(card, "note") == f"Возраст: {age}",
                          f"{name!r}: NOTE {card_value(card, 'note')!r}"):
            break
    say(f"  {sum(got.values())} cards on the phone, compared with {len(entries)} entries")


# Cards made on the phone, and the entry each must become: (uid, card, entry); an age of
# None means the age comes from the BDAY below, counted on the day of the run.
BDAY = datetime.date(1985, 3, 14)
PHONE_MADE = [
    # The mobile number of two, written too long for the book: stored without spaces
    # and hyphens. The age from the birthday.
    ("phone-made-1",
     card_text("phone-made-1", "Петров Пётр Ильич",
               [(";TYPE=HOME", "8 343 000-00-00"), (";TYPE=CELL", "+7 912 345-67-89")],
               [f"BDAY:{BDAY.isoformat()}"]),
     ("Петров Пётр Ильич", "+79123456789", None)),
    # The preferred number of two; letters the code page lacks lose their marks.
    ("phone-made-2",
     card_text("phone-made-2", "Jürgen Müller",
               [(";TYPE=WORK", "+49 30 1234567"), (";TYPE=CELL,PREF", "+49 171 234-5678")]),
     ("Jurgen Muller", "+491712345678", 0)),
    # A card from another copy of the program: its exact age as it is.
    ("phone-made-3",
     card_text("phone-made-3", "Сидорова Анна Павловна", [(";TYPE=CELL", "8-912-000-00-01")],
               ["X-NOTEBOOK-AGE:33", "NOTE:Возраст: 33"]),
     ("Сидорова Анна Павловна", "8-912-000-00-01", 33)),
]


def expected_entries(table, days):
    """The entries the table's cards must become, for each day the run may have seen."""
    out = []
    for _, _, (name, phone, age) in table:
        out.append({(name, phone, age_on(BDAY, d) if age is None else age) for d in days})
    return out


def matches(got, wanted_sets):
    """got is a list of entries, wanted_sets a list of sets of acceptable entries: true
    when each wanted entry is matched by exactly one of got, in any order."""
    left = list(got)
    for accepted in wanted_sets:
        hit = [i for i, e in enumerate(left) if e in accepted]
        if len(hit) != 1:
            return False
        del left[hit[0]]
    return not left


def setup_synced(server, name, entries):
    """A place whose book has been sent out and reached the phone."""
    place = Place(server, name)
    write_book(place.book, entries)
    r = place.sync(run_book=True)
    check(r.returncode == 0, f"{name}: the first sync: exit {r.returncode}")
    place.vdirsyncer("sync", "phone")
    check(len(vdir_files(place.phone)) == len(entries),
          f"{name}: {len(vdir_files(place.phone))} cards on the phone for {len(entries)} entries")
    return place


def phone_cards_reach_the_book_once(server):
    """Cards made on the phone come into the book each once, with the import's rules;
    a second round changes nothing, in the book or in the vdir."""
    base = people(3, "к")
    place = setup_synced(server, "phone-made", base)
    for uid, text, _ in PHONE_MADE:
        say(f"  on the phone: {write_card(place.phone, uid, text)}")
    place.vdirsyncer("sync", "phone")
    before = place.book_bytes()

    first_day = datetime.date.today()
    r = place.sync(run_book=True)
    days = {first_day, datetime.date.today()}
    check(r.returncode == 0, f"taking the phone's cards in: exit {r.returncode}")
    after = place.book_bytes()
    check(after[:len(before)] == before, "the book's entries before stay as they were")
    added = parse_book(after[len(before):])
    say(f"  the book gained {len(added)} entries: {added}")
    check(len(added) == len(PHONE_MADE), f"{len(added)} entries for {len(PHONE_MADE)} cards")
    check(matches(added, expected_entries(PHONE_MADE, days)),
          f"the new entries {added} are not {expected_entries(PHONE_MADE, days)}")
    check(record("Петров Пётр Ильич", "+79123456789", 0)[:76] in after,
          "the long phone is stored compacted, +79123456789, in the entry's bytes")

    cards = snapshot(place.dir)
    place.vdirsyncer("sync", "phone")
    check(len(vdir_files(place.phone)) == len(base) + len(PHONE_MADE),
          "the phone has no second card for an entry it made")

    say("  a second round: nothing may change")
    place.vdirsyncer("sync", "phone")
    r = place.sync(run_book=True)
    check(r.returncode == 0, f"the second round: exit {r.returncode}")
    check(place.book_bytes() == after, "the second round leaves the book's bytes alone")
    check(only_cards(snapshot(place.dir)) == only_cards(cards),
          "the second round rewrites no card in the vdir")


def refused_card_waits_for_a_change(server):
    """A card the book cannot store is told with its file and reason and leaves the book
    alone; once it is mended on the phone it comes in."""
    place = setup_synced(server, "refused", people(2, "р"))
    long_name = "Константинопольский-Длинноименный Аполлинарий Всеволодович"  # 58 letters
    too_long = long_name + " Младший"
    uid = "phone-too-long"
    write_card(place.phone, uid, card_text(uid, too_long, [(";TYPE=CELL", "8-900-111-22-33")]))
    place.vdirsyncer("sync", "phone")
    before = place.book_bytes()

    r = place.sync(run_book=True)
    check(r.returncode == 1, f"a refused card: exit {r.returncode}, not 1")
    check(f"{uid}.vcf" in r.err, f"stderr names the refused card's file {uid}.vcf")
    check(place.book_bytes() == before, "the refused card leaves the book alone")

    say("  again, the card unchanged")
    r = place.sync(run_book=True)
    check(place.book_bytes() == before, "an unchanged refused card stays out of the book")

    say("  the card mended on the phone")
    write_card(place.phone, uid, card_text(uid, long_name, [(";TYPE=CELL", "8-900-111-22-33")]))
    place.vdirsyncer("sync", "phone")
    r = place.sync(run_book=True)
    check(r.returncode == 0, f"the mended card: exit {r.returncode}")
    added = parse_book(place.book_bytes()[len(before):])
    check(added == [(long_name, "8-900-111-22-33", 0)], f"the mended card became {added}")


def cards_by_name(folder):
    """{name: (file, card)} of a vdir's cards."""
    return {contact(c)[0]: (n, c) for n, c in read_vdir(folder).items()}


def edit_card_file(path, old, new):
    text = read_bytes(path).decode("utf-8")
    edited = text.replace(old, new)
    check(edited != text, f"{path} carries {old!r} to edit")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(edited)


def book_and_phone_agree(place, label):
    """The book's entries and the phone's cards are the same contacts, each once."""
    place.vdirsyncer("sync", "phone")
    in_book = collections.Counter(book_entries(place.book))
    on_phone = collections.Counter(contact(c) for c in read_vdir(place.phone).values())
    check(in_book == on_phone, f"{label}: the book and the phone differ: only in the book "
                               f"{list((in_book - on_phone).items())[:3]}, only on the phone "
                               f"{list((on_phone - in_book).items())[:3]}")
    check(not duplicates(in_book), f"{label}: twice in the book: {list(duplicates(in_book))[:3]}")


def phone_edits_and_deletions_reach_the_book(server):
    """A card deleted on the phone deletes its entry; one edited there corrects its entry
    in place. Each is told once with the entry before and after, and not again."""
    entries = people(4, "у")
    place = setup_synced(server, "elsewhere", entries)
    by_name = cards_by_name(place.phone)
    deleted_file, deleted_card = by_name[entries[0][0]]
    changed_file, changed_card = by_name[entries[1][0]]
    deleted_uid = card_value(deleted_card, "uid")
    changed_uid = card_value(changed_card, "uid")
    os.remove(os.path.join(place.phone, deleted_file))
    say(f"  deleted on the phone: {deleted_file} ({entries[0][0]})")
    edit_card_file(os.path.join(place.phone, changed_file), entries[1][1], "8-999-000-00-00")
    say(f"  edited on the phone: {changed_file} ({entries[1][0]}: a new phone)")
    place.vdirsyncer("sync", "phone")

    r = place.sync(run_book=True)
    told = r.out + r.err
    check(r.returncode == 0, f"deleted and changed elsewhere: exit {r.returncode}")
    want = [(entries[1][0], "8-999-000-00-00", entries[1][2])] + entries[2:]
    check(book_entries(place.book) == want,
          f"the book after the phone's changes: {book_entries(place.book)}, not {want}")
    check(mentions(told, deleted_file) and "удалена из книжки" in told and entries[0][0] in told,
          f"the deleted card ({entries[0][0]}, {deleted_uid}) is told with its entry")
    check("изменена на другом устройстве" in told and "стала" in told and entries[1][1] in told
          and "8-999-000-00-00" in told and mentions(told, changed_file),
          f"the changed card ({entries[1][0]}, {changed_uid}) is told with the entry before and after")
    after = place.book_bytes()

    say("  a further round: nothing told again")
    place.vdirsyncer("sync", "phone")
    r = place.sync(run_book=True)
    told = r.out + r.err
    check(r.returncode == 0, f"the further round: exit {r.returncode}")
    check(place.book_bytes() == after, "the further round leaves the book alone")
    check("на другом устройстве" not in told, "the phone's changes are not told a second time")
    book_and_phone_agree(place, "after the phone's changes")
    phone_uids = {card_value(c, "uid") for c in read_vdir(place.phone).values()}
    check(changed_uid in phone_uids and deleted_uid not in phone_uids,
          "the edited card keeps its UID; the deleted one does not come back")


def book_edits_and_deletions_reach_the_phone(server):
    """An entry corrected in the book rewrites its card on the phone under the same UID;
    an entry deleted in the book deletes its card there; an added one gets a new UID."""
    entries = people(5, "кн")
    place = setup_synced(server, "book-side", entries)
    by_name = cards_by_name(place.phone)
    fixed_uid = card_value(by_name[entries[1][0]][1], "uid")
    gone_uid = card_value(by_name[entries[3][0]][1], "uid")
    book = list(entries)
    book[1] = (entries[1][0] + " исправлен", "8-800-555-35-35", 61)
    del book[3]
    book.append(("Новенький Пётр Петрович", "123-45-67", 19))
    write_book(place.book, book)
    written = place.book_bytes()

    r = place.sync(run_book=True)
    check(r.returncode == 0, f"the book's corrections: exit {r.returncode}")
    check(place.book_bytes() == written, "sending the book's changes out leaves the book alone")
    book_and_phone_agree(place, "after the book's changes")
    by_name = cards_by_name(place.phone)
    fixed = by_name.get(book[1][0])
    check(fixed is not None and card_value(fixed[1], "uid") == fixed_uid,
          f"the corrected entry's card keeps its UID {fixed_uid}")
    uids = {card_value(c, "uid") for _, c in by_name.values()}
    check(gone_uid not in uids, f"the deleted entry's card {gone_uid} is gone from the phone")
    new = by_name.get(book[-1][0])
    check(new is not None and card_value(new[1], "uid") not in {gone_uid, fixed_uid},
          "the added entry's card has a UID of its own")

    say("  a further round: nothing to do")
    cards = only_cards(snapshot(place.dir))
    r = place.sync(run_book=True)
    check(r.returncode == 0 and place.book_bytes() == written, "the further round changes nothing")
    check(only_cards(snapshot(place.dir)) == cards, "the further round rewrites no card")


def changed_on_both_sides_book_wins(server):
    """An entry whose phone was corrected both in the book and on the phone: the book's
    number stays and reaches the phone, told with both numbers. Once with the phone's edit
    already in the book's vdir, once with it only on the server, which --run fetches
    before the round, so that notebook-sync sees both sides either way."""
    for order in ("phone-first", "at-once"):
        say(f"-- {order}")
        entries = people(3, "o" + order[:2])
        place = setup_synced(server, f"conflict-{order}", entries)
        file, card = cards_by_name(place.phone)[entries[1][0]]
        edit_card_file(os.path.join(place.phone, file), entries[1][1], "111-11-11")
        place.vdirsyncer("sync", "phone")
        if order == "phone-first":
            place.vdirsyncer("sync", "book")
        book = list(entries)
        book[1] = (entries[1][0], "222-22-22", entries[1][2])
        write_book(place.book, book)

        r = place.sync(run_book=True)
        told = r.out + r.err
        check(r.returncode == 0, f"{order}: exit {r.returncode}")
        check(book_entries(place.book) == book, f"{order}: the book keeps its version: {book_entries(place.book)}")
        check("телефон изменён и в книжке («222-22-22»), и на другом устройстве («111-11-11»); "
              "оставлено значение книжки" in told, f"{order}: the conflict is told with both numbers")
        book_and_phone_agree(place, order)
        phone = cards_by_name(place.phone)[entries[1][0]]
        check(card_value(phone[1], "uid") == card_value(card, "uid"), f"{order}: the card keeps its UID")


# A contact as an iPhone keeps it in iCloud or Nextcloud: the preferred number in a group
# with its label, a second number, e-mail, an address, a birthday, a note, a small photo
# folded over lines, another program's property.
RICH_CARD = "\r\n".join([
    "BEGIN:VCARD", "VERSION:3.0", "PRODID:-//Apple Inc.//iPhone OS 17.2//EN",
    "N:Петров;Пётр;;;", "FN:Петров Пётр", "ORG:ООО «Ромашка»;",
    "item1.TEL;type=pref:+7 912 000-11-22", "item1.X-ABLabel:_$!<Mobile>!$_",
    "TEL;type=HOME;type=VOICE:+7 343 222-33-44",
    "EMAIL;type=INTERNET;type=HOME:petrov@example.org",
    "ADR;type=HOME:;;ул. Ленина\\, 1;Екатеринбург;;620000;Россия",
    "BDAY:1980-03-15", "NOTE:Друг семьи\\, звонить вечером",
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYE",
    " BAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQD",
    "X-SOCIALPROFILE;type=telegram:x-apple:petrov", "UID:phone-1", "END:VCARD"]) + "\r\n"


def content_lines(card):
    """The card's content lines as vobject reads them: (name with its group, parameters,
    value), the value as text or, for a photo, its bytes; sorted, since the server writes
    a card's lines in its own order (Radicale: by name), its parameters in capitals and
    its long lines unfolded."""
    out = []
    for line in card.lines():
        params = tuple(sorted((k.upper(), tuple(sorted(v.upper() for v in line.params[k]))) for k in line.params))
        name = ((line.group + ".") if line.group else "") + line.name
        out.append((name.upper(), params, line.value))
    return sorted(out, key=repr)


def rich_card_changed_only_where_the_book_changed(server):
    """A phone's rich card taken into the book, then its entry corrected in the book: in
    its name, its phone, its age. The card that reaches the phone differs from the one the
    phone made only in the lines of what the book changed: every other number, the e-mail,
    the address, the note, the photo, the group and its label stay."""
    place = setup_synced(server, "rich-card", people(1, "рк"))
    write_card(place.phone, "phone-1", RICH_CARD)
    place.vdirsyncer("sync", "phone")
    r = place.sync(run_book=True)
    check(r.returncode == 0, f"taking the rich card in: exit {r.returncode}")
    check("Не перенесено в книжку: других телефонов 1, адресов эл. почты 1, почтовых адресов 1, "
          "дней рождения (оставлен только возраст) 1, заметок 1, организаций 1, фотографий 1, "
          "прочих свойств 1; всё это остаётся в карточках на других устройствах" in r.out,
          "the summary counts what the book leaves in the card")
    entry = [e for e in book_entries(place.book) if e[0] == "Петров Пётр"]
    check(len(entry) == 1 and entry[0][1] == "+79120001122",
          f"the rich card's entry, its long number compacted: {entry}")
    place.vdirsyncer("sync", "phone")
    phone_file = cards_by_name(place.phone)["Петров Пётр"][0]
    say("  the phone's card as it made it:\n" + read_bytes(os.path.join(place.phone, phone_file)).decode())

    corrections = [
        ("the name", ("Петров Пётр Иванович", None, None),
         {"FN": "Петров Пётр Иванович", "N": None}),
        ("the phone", (None, "+7 912 555-66", None), {"ITEM1.TEL": "+7 912 555-66"}),
        ("the age", (None, None, 47), {"X-NOTEBOOK-AGE": "47", "BDAY": None}),
    ]
    name, age = entry[0][0], entry[0][2]
    phone = "+7 912 000-11-22"  # as the card writes it, which the book stored compacted
    for what, (new_name, new_phone, new_age), changed in corrections:
        say(f"  -- {what} corrected in the book")
        before = read_vdir(place.phone)[phone_file]
        entries = book_entries(place.book)
        at = [e[0] for e in entries].index(name)
        name, phone, age = new_name or name, new_phone or phone, new_age if new_age is not None else age
        entries[at] = (name, new_phone or entries[at][1], age)
        write_book(place.book, entries)
        r = place.sync(run_book=True)
        check(r.returncode == 0, f"{what}: exit {r.returncode}")
        place.vdirsyncer("sync", "phone")
        after = read_vdir(place.phone)[phone_file]
        say("  the phone's card now:\n" + read_bytes(os.path.join(place.phone, phone_file)).decode())
        was, now = content_lines(before), content_lines(after)
        kept_was = [l for l in was if l[0] not in changed]
        kept_now = [l for l in now if l[0] not in changed]
        check(kept_was == kept_now, f"{what}: lines the book does not hold changed: "
                                    f"{[l for l in kept_was if l not in kept_now][:3]} became "
                                    f"{[l for l in kept_now if l not in kept_was][:3]}")
        for key, value in changed.items():
            if value is not None:
                check(any(l[0] == key and l[2] == value for l in now), f"{what}: {key} is not {value!r}")
        said = contact(after)
        check(said[0] == name and (said[2] is None if new_age is None and "X-NOTEBOOK-AGE" not in
                                   {l[0] for l in now} else said[2] == age)
              and any(l[0] == "ITEM1.TEL" and l[2] == phone for l in now)
              and card_value(after, "uid") == "phone-1",
              f"{what}: the card says {said}, not {(name, phone, age)}")
    # The birthday's month and day stay, its year gives the book's age.
    check(card_value(read_vdir(place.phone)[phone_file], "bday") in ("1978-03-15", "1979-03-15"),
          "the birthday's year moved to give the age 47")
    say("  a further round: nothing to do")
    cards = only_cards(contents(place.dir))
    r = place.sync(run_book=True)
    check(r.returncode == 0 and only_cards(contents(place.dir)) == cards, "the further round rewrites no card")


def changes_on_both_sides_meet_field_by_field(server):
    """With --run the round sees the phone's change and the book's together: a field only
    the phone changed reaches the book, a line the book does not hold stays on the phone,
    the same field changed on both keeps the book's, told with both values. A contact
    deleted in the book and changed on the phone is deleted, its last version told, and
    does not come back; one corrected in the book and deleted on the phone comes back under
    its own UID."""
    entries = people(4, "пп")
    place = setup_synced(server, "both-sides", entries)
    by_name = cards_by_name(place.phone)
    # Entry 0: the phone changes its name and adds an e-mail; the book changes its phone.
    file0, card0 = by_name[entries[0][0]]
    edit_card_file(os.path.join(place.phone, file0), f"FN:{entries[0][0]}", "FN:Телефонов Пётр")
    edit_card_file(os.path.join(place.phone, file0), "END:VCARD", "EMAIL:p0@example.org\r\nEND:VCARD")
    # Entry 1: both change its phone.
    file1, _ = by_name[entries[1][0]]
    edit_card_file(os.path.join(place.phone, file1), f"TEL:{entries[1][1]}", "TEL:111-11-11")
    # Entry 2: deleted in the book, changed on the phone.
    file2, card2 = by_name[entries[2][0]]
    edit_card_file(os.path.join(place.phone, file2), f"TEL:{entries[2][1]}", "TEL:333-33-33")
    # Entry 3: corrected in the book, deleted on the phone.
    file3, card3 = by_name[entries[3][0]]
    os.remove(os.path.join(place.phone, file3))
    place.vdirsyncer("sync", "phone")
    book = list(entries)
    book[0] = (entries[0][0], "000-00-00", entries[0][2])
    book[1] = (entries[1][0], "222-22-22", entries[1][2])
    book[3] = (entries[3][0] + " испр", entries[3][1], entries[3][2])
    del book[2]
    write_book(place.book, book)

    r = place.sync(run_book=True)
    told = r.out + r.err
    check(r.returncode == 0, f"both sides: exit {r.returncode}")
    wanted = [("Телефонов Пётр", "000-00-00", entries[0][2]), book[1], book[2]]
    check(book_entries(place.book) == wanted, f"the merged book: {book_entries(place.book)}, not {wanted}")
    check("ФИО изменено на другом устройстве («Телефонов Пётр») и перенесено в книжку" in told,
          "the name taken from the phone is told")
    check("телефон изменён и в книжке («222-22-22»), и на другом устройстве («111-11-11»)" in told,
          "the phone changed on both sides is told with both numbers")
    check("Её последняя версия:" in told and "333-33-33" in told and card_value(card2, "uid") in told,
          "the deleted entry's card is told with its last version and UID")
    check(f"отправлена снова под прежним UID {card_value(card3, 'uid')}" in told,
          "the card deleted on the phone is sent again under its own UID")
    book_and_phone_agree(place, "after both sides met")
    phone = cards_by_name(place.phone)
    check(card_value(phone["Телефонов Пётр"][1], "email") == "p0@example.org",
          "the phone's e-mail stays in the merged card")
    check(card_value(phone[book[2][0]][1], "uid") == card_value(card3, "uid"),
          "the card deleted on the phone is back under its UID")
    say("  a further round: nothing comes back, nothing to do")
    written = place.book_bytes()
    r = place.sync(run_book=True)
    check(r.returncode == 0 and place.book_bytes() == written, "the further round changes nothing")
    check(book_entries(place.book) == wanted, "the contact deleted in the book did not come back")


def vdirsyncer_conflicts_merged_or_stopped(server):
    """A card changed in the book's vdir and on the server before vdirsyncer carried either
    (the second command of a run failed): vdirsyncer hands the two to notebook-sync --merge,
    which keeps the server's card with the book's fields, told. Without conflict_resolution
    vdirsyncer stops with the conflict, and both versions stay as they were."""
    for merge in (True, False):
        label = "merged" if merge else "no conflict_resolution"
        say(f"-- {label}")
        entries = people(2, "кф" + ("m" if merge else "s"))
        place = Place(server, f"vdirsyncer-conflict-{'merge' if merge else 'stop'}", merge_conflicts=merge)
        write_book(place.book, entries)
        check(place.sync(run_book=True).returncode == 0, f"{label}: the first sync")
        place.vdirsyncer("sync", "phone")
        file, _ = cards_by_name(place.phone)[entries[0][0]]
        # The book corrects the name, and the round writes the card; vdirsyncer does not
        # run. Meanwhile the phone adds an e-mail and changes the number.
        book = list(entries)
        book[0] = (entries[0][0] + " книжка", entries[0][1], entries[0][2])
        write_book(place.book, book)
        check(place.sync().returncode == 0, f"{label}: the round without --run")
        edit_card_file(os.path.join(place.phone, file), "END:VCARD", "EMAIL:k@example.org\r\nEND:VCARD")
        edit_card_file(os.path.join(place.phone, file), f"TEL:{entries[0][1]}", "TEL:999-99-99")
        place.vdirsyncer("sync", "phone")
        folder_card = read_bytes(os.path.join(place.dir, file))

        r = place.vdirsyncer("sync", "book", may_fail=True)
        if merge:
            check(r.returncode == 0, f"{label}: vdirsyncer with the merge: exit {r.returncode}")
            check("ФИО в книжке" in r.stderr and "телефон в книжке" in r.stderr
                  and "999-99-99" in r.stderr, f"{label}: the merge tells each field with both values")
            merged = read_vdir(place.dir)[file]
            check(contact(merged)[:2] == (book[0][0], book[0][1]) and card_value(merged, "email") == "k@example.org",
                  f"{label}: the merged card {contact(merged)} keeps the book's fields and the phone's e-mail")
            r = place.sync(run_book=True)
            check(r.returncode == 0 and book_entries(place.book) == book, f"{label}: the book stays as it is")
            book_and_phone_agree(place, label)
        else:
            check(r.returncode != 0 and "conflict" in (r.stdout + r.stderr).lower(),
                  f"{label}: vdirsyncer stops with the conflict: exit {r.returncode}")
            check(read_bytes(os.path.join(place.dir, file)) == folder_card,
                  f"{label}: the book's card stays as the book wrote it")
            r = place.sync(run_book=True)
            check(r.returncode == 1 and "не согласовывались" in r.err and book_entries(place.book) == book,
                  f"{label}: notebook-sync --run tells the failed command and leaves the book alone")


def mass_deletion_needs_leave(server):
    """The server lost most of the cards: the sync deletes nothing, says why and exits 1;
    with --allow-mass-delete it deletes them."""
    entries = people(15, "м")
    place = setup_synced(server, "mass-delete", entries)
    by_name = cards_by_name(place.phone)
    for name, _, _ in entries[:12]:
        os.remove(os.path.join(place.phone, by_name[name][0]))
    place.vdirsyncer("sync", "phone")
    book = place.book_bytes()

    r = place.sync(run_book=True)
    check(r.returncode == 1, f"12 of 15 deleted on the phone: exit {r.returncode}, not 1")
    check("--allow-mass-delete" in r.err and "удалила бы за раз 12 из 15" in r.err,
          "the refusal says how many and names --allow-mass-delete")
    check(place.book_bytes() == book, "nothing is deleted from the book")
    r = place.sync()
    check(r.returncode == 1 and place.book_bytes() == book, "and again, until allowed")

    r = place.sync("--allow-mass-delete")
    check(r.returncode == 0, f"--allow-mass-delete: exit {r.returncode}")
    check(book_entries(place.book) == entries[12:], f"the book keeps the 3 left: {book_entries(place.book)}")
    book_and_phone_agree(place, "after the allowed deletion")


# A book put in the place of the one that was synced: (case, how the new book is made
# from the old entries). A book that shares entries with the old one is the old one
# corrected; one that shares none is another book.
REPLACEMENTS = [
    ("another-book", lambda old: people(5, "друг")),
    ("another-book-same-size", lambda old: people(len(old), "иной")),
]


def replaced_book_refused_then_reset(server):
    """The book in the place of the synced one is refused without a write; --reset pairs
    the two by content, and each contact is then once in the book and once on the phone."""
    for case, make in REPLACEMENTS:
        say(f"-- the book replaced: {case}")
        old = people(12, case[:2])
        place = setup_synced(server, f"replaced-{case}", old)
        new = make(old)
        write_book(place.book, new)
        book = place.book_bytes()
        cards, files = only_cards(snapshot(place.dir)), contents(place.dir)

        r = place.sync()
        check(r.returncode == 1, f"{case}: a replaced book: exit {r.returncode}, not 1")
        check((r.out + r.err).strip() != "", f"{case}: the refusal is told")
        check(only_cards(snapshot(place.dir)) == cards and contents(place.dir) == files,
              f"{case}: nothing in the vdir changes on a refusal")
        check(place.book_bytes() == book, f"{case}: the book is not written on a refusal")

        r = place.sync("--reset", run_book=True)
        check(r.returncode == 0, f"{case}: --reset: exit {r.returncode}")
        place.vdirsyncer("sync", "phone")
        after = place.book_bytes()
        check(after[:len(book)] == book, f"{case}: --reset only appends to the book")
        everyone = set(old) | set(new)
        in_book = collections.Counter(parse_book(after))
        on_phone = collections.Counter(contact(c) for c in read_vdir(place.phone).values())
        check(in_book == collections.Counter(everyone),
              f"{case}: the book after --reset: missing {set(everyone) - set(in_book)}, "
              f"twice {duplicates(in_book)}, foreign {set(in_book) - everyone}")
        check(on_phone == collections.Counter(everyone),
              f"{case}: the phone after --reset: missing {set(everyone) - set(on_phone)}, "
              f"twice {duplicates(on_phone)}, foreign {set(on_phone) - everyone}")

        say(f"  {case}: a round after --reset changes nothing")
        r = place.sync(run_book=True)
        check(r.returncode == 0, f"{case}: the round after --reset: exit {r.returncode}")
        check(place.book_bytes() == after, f"{case}: the round after --reset keeps the book")


def run_command_rules(server):
    """--run: the command is split into words and run without a shell, first, and again
    after the round only when it changed cards; a failing first command leaves book and
    vdir alone, and its status is told. The vdir is made when missing."""
    place = Place(server, "run-command")
    write_book(place.book, people(2, "з"))
    shutil.rmtree(place.dir)
    r = run_sync([SYNC, "--book", place.book, "--run", f"{shlex.quote(PYTHON)} -c exit(7)",
                  place.dir], place.root)
    check(r.returncode == 1, f"a command that exits with 7: exit {r.returncode}, not 1")
    check("7" in r.err and "не согласовывались" in r.err,
          "stderr tells the command's status 7, and that nothing was synced")
    check(not os.path.exists(place.dir), "a failing first command leaves the vdir unmade")

    first, second = os.path.join(place.root, "first"), os.path.join(place.root, "second")
    touch = f"touch {shlex.quote(first)};touch {shlex.quote(second)}"
    r = run_sync([SYNC, "--book", place.book, "--run", touch, place.dir], place.root)
    check(r.returncode == 0, f"--run touch: exit {r.returncode}")
    check(not os.path.exists(first) and os.path.exists(first + ";touch")
          and os.path.exists(second), "the command is run without a shell: ';' is a letter")
    check(len(vdir_files(place.dir)) == 2, "the missing vdir is made and the entries sent out")

    # The command counts its runs: twice when the round sent cards, once when it had none.
    count = os.path.join(place.root, "runs")
    counting = shlex.join([PYTHON, "-c", f"open({count!r}, 'a').write('x')"])
    write_book(place.book, people(3, "з"))
    r = run_sync([SYNC, "--book", place.book, "--run", counting, place.dir], place.root)
    check(r.returncode == 0 and read_bytes(count) == b"xx", "a round that sent a card runs the command twice")
    r = run_sync([SYNC, "--book", place.book, "--run", counting, place.dir], place.root)
    check(r.returncode == 0 and read_bytes(count) == b"xxx", "a round with nothing to send runs it once")


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def signals_stop_the_run_command(server):
    """SIGTERM, SIGINT or SIGHUP to notebook-sync while its --run command runs, before the
    round or after the round took a card into the book: the command and what it started
    are stopped first, then notebook-sync ends with 128 + the signal, and book and vdir
    stay consistent: the next round leaves each contact once on each side."""
    # The command's shell writes its own pid (kept by exec) and its background child's,
    # then sleeps; in the "second" cases its first run only marks that it ran.
    script = ('if [ "$1" = first ] || [ -e "$0.ran" ]; then sleep 60 & echo "$$ $!" > "$0.tmp"; '
              'mv "$0.tmp" "$0"; exec sleep 60; fi; : > "$0.ran"')
    own = people(2, "с")
    phone = ("Сигнал Телефонович", "8-900-000-00-01")
    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        for run in ("first", "second"):
            label = f"{signum.name} in the {run} run of the command"
            say(f"-- {label}")
            place = Place(server, f"stopped-{signum.name.lower()}-{run}")
            write_book(place.book, own)
            write_card(place.dir, "phone-1", card_text("phone-1", phone[0], [(";TYPE=CELL", phone[1])]))
            pid_file = os.path.join(place.root, "command.pid")
            cmd = [SYNC, "--book", place.book, "--run", shlex.join(["sh", "-c", script, pid_file, run]),
                   place.dir]
            say("$ " + shlex.join(cmd))
            proc = subprocess.Popen(cmd, cwd=place.root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=ENV, preexec_fn=_die_with_parent)
            pids = []
            try:
                give_up = time.monotonic() + COMMAND_SECONDS
                while not os.path.exists(pid_file) and proc.poll() is None and time.monotonic() < give_up:
                    time.sleep(0.05)
                if not check(os.path.exists(pid_file), f"{label}: the command started"):
                    continue
                pids = [int(word) for word in read_bytes(pid_file).split()]
                proc.send_signal(signum)
                out, err = proc.communicate(timeout=60)
                out, err = out.decode("utf-8", "replace"), err.decode("utf-8", "replace")
                for line in (out + err).splitlines():
                    say(f"  | {line}")
                check(proc.returncode == 128 + signum,
                      f"{label}: exit {proc.returncode}, not {128 + signum}")
                check(f"прервано ({signum.name})" in err and "остановлена" in err,
                      f"{label}: stderr tells the interruption and the command stopped")
                check(not alive(pids[0]), f"{label}: the command (pid {pids[0]}) is gone")
                # Its background child is no child of notebook-sync's: init reaps it.
                give_up = time.monotonic() + 30
                while alive(pids[1]) and time.monotonic() < give_up:
                    time.sleep(0.05)
                check(not alive(pids[1]), f"{label}: what the command started (pid {pids[1]}) is gone")
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                for pid in pids:
                    if alive(pid):
                        os.kill(pid, signal.SIGKILL)
            r = place.sync()
            check(r.returncode == 0, f"{label}: the next round: exit {r.returncode}")
            everyone = collections.Counter([(n, p) for n, p, _ in own] + [phone])
            in_book = collections.Counter((n, p) for n, p, _ in book_entries(place.book))
            in_vdir = collections.Counter(phone_contact(c) for c in read_vdir(place.dir).values())
            check(in_book == everyone, f"{label}: the book after the next round: {dict(in_book)}")
            check(in_vdir == everyone, f"{label}: the vdir after the next round: {dict(in_vdir)}")


def run_command_has_the_terminal(server):
    """notebook-sync in a terminal's foreground gives the terminal to its --run command for
    as long as it runs: the command reads what the user types (vdirsyncer asking for a
    password), and Ctrl-C stops the command and the sync, which ends with 130."""
    import pty
    import select
    place = Place(server, "terminal")
    write_book(place.book, [])  # nothing to send: the command runs once
    started = os.path.join(place.root, "started")
    cases = (
        ("the command reads the terminal", 'read answer; echo "$answer" > "$0.answer"', b"yes\n", 0),
        ("Ctrl-C", "exec sleep 60", b"\x03", 130),
    )
    for what, script, typed, status in cases:
        say(f"-- {what}")
        if os.path.exists(started):
            os.unlink(started)
        words = ["sh", "-c", f'echo $$ > "$0.tmp"; mv "$0.tmp" "$0"; {script}', started]
        cmd = [SYNC, "--book", place.book, "--run", shlex.join(words), place.dir]
        say("$ " + shlex.join(cmd))
        child, terminal = pty.fork()
        if child == 0:
            try:
                os.chdir(place.root)
                os.execve(SYNC, cmd, ENV)
            finally:
                os._exit(127)
        said, ended, command = b"", None, None
        try:
            give_up = time.monotonic() + COMMAND_SECONDS
            while ended is None and time.monotonic() < give_up:
                if select.select([terminal], [], [], 0.05)[0]:
                    try:
                        said += os.read(terminal, 4096)
                    except OSError:  # the terminal closed: notebook-sync has ended
                        pass
                if command is None and os.path.exists(started):
                    command = int(read_bytes(started))
                    os.write(terminal, typed)
                done, wait_status = os.waitpid(child, os.WNOHANG)
                if done:
                    ended = os.waitstatus_to_exitcode(wait_status)
        finally:
            if ended is None:
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
            if command is not None and alive(command):
                os.kill(command, signal.SIGKILL)
            os.close(terminal)
        for line in said.decode("utf-8", "replace").splitlines():
            say(f"  | {line}")
        check(ended == status, f"{what}: exit {ended}, not {status}")
        check(command is not None and not alive(command), f"{what}: the command is gone")
        if status == 0:
            answer = started + ".answer"
            check(os.path.exists(answer) and read_bytes(answer) == b"yes\n",
                  f"{what}: the command read what was typed")
        else:
            check("прервано (SIGINT)" in said.decode("utf-8", "replace"), f"{what}: the interruption is told")


def check_vdir_after_kills(found, wanted):
    """The cards read from a vdir after a killed run hold each wanted contact once, under
    UIDs of their own."""
    cards = collections.Counter(contact(c) for c in found.values())
    check(cards == collections.Counter(wanted),
          f"the vdir after the kills: {sum(cards.values())} cards; missing "
          f"{list((collections.Counter(wanted) - cards).items())[:3]}, "
          f"extra {list((cards - collections.Counter(wanted)).items())[:3]}")
    uids = collections.Counter(card_value(c, "uid") for c in found.values())
    check(not duplicates(uids), f"UIDs used twice: {list(duplicates(uids))[:3]}")


def kill_at_points(place, progress, total, label, options=()):
    """Runs notebook-sync and kills it with SIGKILL ten times, each run when it has made
    its share of the progress: 1/55, 2/55, ... 10/55 of the work. A run that ends by
    itself first must have ended well."""
    start = progress()
    mid_work = 0
    for k in range(1, 11):
        target = start + total * k * (k + 1) // 2 // 55
        cmd = [SYNC, "--book", place.book, *options, place.dir]
        with open(os.path.join(place.root, f"killed-{k}.out"), "wb") as out:
            proc = subprocess.Popen(cmd, cwd=place.root, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, env=ENV,
                                    preexec_fn=_die_with_parent)
            began = time.monotonic()
            deadline = began + COMMAND_SECONDS
            now = progress()
            while proc.poll() is None and now < target and time.monotonic() < deadline:
                time.sleep(0.002)
                now = progress()
            running = proc.poll() is None
            proc.kill()
            code = proc.wait(timeout=60)
        if running:
            mid_work += 1
            say(f"  {label} kill {k}: SIGKILL at {now - start} of {total} "
                f"after {time.monotonic() - began:.2f} s")
        else:
            say(f"  {label} kill {k}: the run ended by itself with {code} at {now - start}")
            check(code == 0, f"{label}: run {k} ended by itself with {code}; "
                             f"see {out.name}")
    check(mid_work > 0, f"{label}: no kill landed while the command worked")


def sigkill_while_taking_in(server):
    """10,000 cards made on the phone come in through a run killed with SIGKILL ten times;
    then a clean run. The book holds each once, and so does the server: no card is sent
    back out for an entry that came in."""
    count = 10000
    place = Place(server, "killed-in")
    own = people(5, "с")
    write_book(place.book, own)
    # Cards as a phone writes them; every seventh with a birthday.
    made = {}
    for i, (name, phone, _) in enumerate(people(count, "т")):
        uid = f"phone-{i:05d}"
        extra = [f"BDAY:{1950 + i % 50}-0{1 + i % 9}-1{i % 10}"] if i % 7 == 0 else []
        made[uid] = card_text(uid, name, [(";TYPE=CELL", phone)], extra)
        write_card(place.phone, uid, made[uid])
    server.put_addressbook(place.path, list(made.values()))
    place.vdirsyncer("sync", "phone")
    place.vdirsyncer("sync", "book")
    check(len(vdir_files(place.dir)) == count, f"{len(vdir_files(place.dir))} cards brought")

    book_size = lambda: os.path.getsize(place.book) // 80 - len(own)  # noqa: E731
    kill_at_points(place, book_size, count, "taking in")
    r = place.sync(quiet=True)
    check(r.returncode == 0, f"the clean run after the kills: exit {r.returncode}")

    entries = book_entries(place.book)
    check(entries[:len(own)] == own, "the book's own entries stay first and as they were")
    got = collections.Counter((n, p) for n, p, _ in entries[len(own):])
    want = collections.Counter((n, compacted(p)) for n, p, _ in people(count, "т"))
    check(got == want, f"the book after the kills: {sum(got.values())} entries; missing "
                       f"{list((want - got).items())[:3]}, twice {list(duplicates(got))[:3]}, "
                       f"foreign {list((got - want).items())[:3]}")
    files = vdir_files(place.dir)
    check(len(files) == count + len(own),
          f"the book's vdir holds {len(files)} cards, not {count} brought and {len(own)} sent")
    if len(files) > count + len(own) + 50:
        # Every card too many would be a single upload checked against all 10,000.
        check(False, "too many cards in the vdir to send to the server; stopping here")
        return
    place.vdirsyncer("sync", "book")
    place.vdirsyncer("sync", "phone")
    on_phone = collections.Counter(phone_contact(c) for c in read_vdir(place.phone).values())
    want_phone = collections.Counter((n, p) for n, p, _ in people(count, "т"))
    want_phone.update((n, p) for n, p, _ in own)
    check(on_phone == want_phone,
          f"the phone (the server) after the kills: {sum(on_phone.values())} cards; missing "
          f"{list((want_phone - on_phone).items())[:3]}, twice {list(duplicates(on_phone))[:3]}")
    say(f"  the book: {len(entries)} entries; the phone: {sum(on_phone.values())} cards")


def sigkill_while_sending_out(server):
    """A book of 10,000 entries goes out through a run killed with SIGKILL ten times; then a
    clean run. Each entry has one card in the vdir. The server is left out: Radicale
    checks each card uploaded alone against all the others, and 10,000 of them take an
    hour (thousand_entries_reach_the_phone carries cards out through it)."""
    count = 10000
    place = Place(server, "killed-out")
    entries = people(count, "о")
    entries[17] = entries[18]  # two equal entries: two cards
    write_book(place.book, entries)
    book = place.book_bytes()
    shutil.rmtree(place.dir)

    cards = lambda: len(vdir_files(place.dir))  # noqa: E731
    kill_at_points(place, cards, count, "sending out")
    r = place.sync(quiet=True)
    check(r.returncode == 0, f"the clean run after the kills: exit {r.returncode}")
    check(place.book_bytes() == book, "sending out leaves the book's bytes alone")
    stray = [n for n in os.listdir(place.dir) if not n.startswith(".") and not n.endswith(".vcf")]
    check(not stray, f"files left in the vdir that are not cards: {stray[:5]}")
    found = read_vdir(place.dir)
    check_vdir_after_kills(found, entries)
    check(all(n == f"{card_value(c, 'uid')}.vcf" for n, c in found.items()),
          "every card's file is named by its UID")

    cards_before = only_cards(snapshot(place.dir))
    r = place.sync(quiet=True)
    check(r.returncode == 0, f"a run after that: exit {r.returncode}")
    check(only_cards(snapshot(place.dir)) == cards_before, "a run after that rewrites no card")


def sigkill_while_deleting(server):
    """A round that deletes 8,000 of 10,000 entries' cards (deleted in the book), and takes
    500 deletions and 100 corrections of cards made elsewhere into the book, killed with
    SIGKILL ten times; then a clean run. The book and the vdir hold each contact once,
    with its correction, and no deleted one comes back. The server is left out, as in
    sigkill_while_sending_out: mass_deletion_needs_leave and the cases above carry
    deletions through it."""
    count = 10000
    place = Place(server, "killed-deleting")
    entries = people(count, "у")
    write_book(place.book, entries)
    r = place.sync(quiet=True)
    check(r.returncode == 0, f"the first round: exit {r.returncode}")
    by_name = cards_by_name(place.dir)
    # In the book: every entry from 1,000 to 9,000 deleted.
    kept = entries[:1000] + entries[9000:]
    write_book(place.book, kept)
    # Elsewhere: 500 of the kept entries' cards deleted, 100 corrected.
    want = []
    for i, (name, phone, age) in enumerate(kept):
        file = os.path.join(place.dir, by_name[name][0])
        if i % 4 == 0:
            os.remove(file)
        elif i % 20 == 1:
            edit_card_file(file, f"X-NOTEBOOK-AGE:{age}", f"X-NOTEBOOK-AGE:{age + 1}")
            want.append((name, phone, age + 1))
        else:
            want.append((name, phone, age))

    gone = lambda: count - len(vdir_files(place.dir))  # noqa: E731
    kill_at_points(place, gone, 8000, "deleting", ["--allow-mass-delete"])
    r = place.sync("--allow-mass-delete", quiet=True)
    check(r.returncode == 0, f"the clean run after the kills: exit {r.returncode}")
    got = book_entries(place.book)
    check(got == want, f"the book after the kills: {len(got)} entries, not {len(want)}; "
                       f"first different: {next(((a, b) for a, b in zip(got, want) if a != b), None)}")
    found = read_vdir(place.dir)
    check_vdir_after_kills(found, want)
    book, files = place.book_bytes(), only_cards(snapshot(place.dir))
    r = place.sync(quiet=True)
    check(r.returncode == 0 and place.book_bytes() == book and only_cards(snapshot(place.dir)) == files,
          "a run after that changes nothing")


def two_runs_at_once(server):
    """Two runs on the same book and vdir at once wait for each other: each entry goes out
    once and each card comes in once."""
    count = 2000
    place = Place(server, "two-at-once")
    own = people(count, "д")
    write_book(place.book, own)
    made = people(count, "ф")
    for i, (name, phone, _) in enumerate(made):
        write_card(place.dir, f"phone-{i:04d}", card_text(f"phone-{i:04d}", name,
                                                          [(";TYPE=CELL", phone)]))
    cmd = [SYNC, "--book", place.book, place.dir]
    say("$ two at once: " + shlex.join(cmd))
    procs = [subprocess.Popen(cmd, cwd=place.root, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=ENV,
                              preexec_fn=_die_with_parent) for _ in range(2)]
    for i, p in enumerate(procs):
        out, _ = p.communicate(timeout=COMMAND_SECONDS)
        say(f"  run {i + 1}: exit {p.returncode}")
        for line in out.decode("utf-8", "replace").splitlines()[-6:]:
            say(f"  run {i + 1}| {line}")
        check(p.returncode == 0, f"run {i + 1} of two at once: exit {p.returncode}")
    entries = book_entries(place.book)
    got = collections.Counter((n, p) for n, p, _ in entries)
    want = collections.Counter((n, p) for n, p, _ in own)
    want.update((n, compacted(p)) for n, p, _ in made)
    check(got == want, f"the book after two runs: {len(entries)} entries, twice "
                       f"{list(duplicates(got))[:3]}, missing {list((want - got).items())[:3]}")
    check(len(vdir_files(place.dir)) == 2 * count,
          f"the vdir after two runs: {len(vdir_files(place.dir))} cards, not {2 * count}")


CASES = [
    thousand_entries_reach_the_phone,
    phone_cards_reach_the_book_once,
    refused_card_waits_for_a_change,
    phone_edits_and_deletions_reach_the_book,
    book_edits_and_deletions_reach_the_phone,
    changed_on_both_sides_book_wins,
    rich_card_changed_only_where_the_book_changed,
    changes_on_both_sides_meet_field_by_field,
    vdirsyncer_conflicts_merged_or_stopped,
    mass_deletion_needs_leave,
    replaced_book_refused_then_reset,
    run_command_rules,
    signals_stop_the_run_command,
    run_command_has_the_terminal,
    sigkill_while_taking_in,
    sigkill_while_sending_out,
    sigkill_while_deleting,
    two_runs_at_once,
]


def main():
    unknown = set(ONLY) - {c.__name__ for c in CASES}
    if unknown:
        print("unknown cases:", ", ".join(sorted(unknown)), file=sys.stderr)
        return 2
    missing = [what for what, there in (
        ("vdirsyncer", shutil.which("vdirsyncer")),
        ("radicale", subprocess.run([PYTHON, "-c", "import radicale"],
                                    capture_output=True).returncode == 0)) if not there]
    if missing:
        print(f"not installed: {', '.join(missing)}; tools/setup installs them", file=sys.stderr)
        return 1
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    server = Radicale(WORK)
    ran, failed = 0, []
    try:
        server.start()
        for case in CASES:
            if ONLY and case.__name__ not in ONLY:
                continue
            say(f"\n== {case.__name__}: {' '.join(case.__doc__.split())}")
            before = len(failures)
            began = time.monotonic()
            try:
                case(server)
            except Exception as e:  # the case failed; the next ones still run
                traceback.print_exc()
                check(False, f"{case.__name__}: {type(e).__name__}: {e}")
            ran += 1
            if len(failures) != before:
                failed.append(case.__name__)
            say(f"== {case.__name__}: {'ok' if len(failures) == before else 'FAILED'} "
                f"({time.monotonic() - began:.0f} s)")
    finally:
        server.stop()
    say(f"\n{ran - len(failed)} passed, {len(failed)} failed")
    for name in failed:
        say(f"  failed: {name}")
    return 1 if failures or not ran else 0


if __name__ == "__main__":
    sys.exit(main())
