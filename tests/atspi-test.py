#!/usr/bin/python3
"""Drives the real program only through AT-SPI, as a screen-reader or voice-control user
does: reads both windows' trees, fills the fields, presses the buttons, reads the text
area, the chart and the error box, and checks the book byte for byte afterwards. On X11
it also opens the text area's menu with the Menu key and reads it, before and after the
listing; the menu's trees are saved as atspi-context-menu.txt and
atspi-context-menu-listed.txt; and opens the find bar from that menu, fills its field
and reads the count its label is named with. Then ends
the program as the session's end does (SIGTERM) and expects exit code 0 and nothing on
its stderr. Every wait is bounded.

With ATSPI_LANGUAGE=en it starts the program for an English desktop (LANGUAGE=en) and
reads a few of the windows' names in English instead, adds an entry and lists it.

Usage: atspi-test.py <program> [<command>]
in the folder where the program is to keep its book, on a display, with a D-Bus session
bus that can start the AT-SPI registry. The command, if given, runs once both windows are
up (to take a screenshot); it must succeed.
"""
import os
import signal
import struct
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

WAIT = 30  # seconds any one thing may take to happen
MAIN = "Записная книжка"
CHART = "Распределение по возрастам"
HELP = "Справка — Записная книжка"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def wait_for(what, probe, seconds=WAIT):
    """Polls probe() until it returns something true; a hang fails the test."""
    deadline = time.monotonic() + seconds
    while True:
        while GLib.MainContext.default().iteration(False):
            pass
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {seconds} s in vain for {what}")
        time.sleep(0.1)


def fresh(accessible):
    """The accessible as the program has it now, not as the AT-SPI library cached it."""
    Atspi.Accessible.clear_cache(accessible)
    return accessible


def children(accessible):
    return [child for child in fresh(accessible) if child is not None]


def descendants(accessible):
    for child in children(accessible):
        yield child
        yield from descendants(child)


def tree(accessible, depth=0):
    """One line a node, as a screen reader would announce it: role, name, description."""
    line = "  " * depth + f"{accessible.getRoleName()} \"{accessible.name}\""
    if accessible.description:
        line += f" ({accessible.description})"
    return [line] + [line for child in children(accessible) for line in tree(child, depth + 1)]


def window(application, name):
    return next((w for w in children(application) if w.name == name and
                 w.getState().contains(pyatspi.STATE_SHOWING)), None)


def control(window, role, name):
    found = [c for c in descendants(window) if c.getRoleName() == role and c.name == name]
    if len(found) != 1:
        raise LookupError(f"{len(found)} {role} named \"{name}\"")
    return found[0]


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press"))


def enabled(accessible):
    return fresh(accessible).getState().contains(pyatspi.STATE_ENABLED)


def text_of(accessible):
    return accessible.queryText().getText(0, -1)


def put_text(field, text):
    field.queryEditableText().setTextContents(text)


def record(name, phone, age):
    def field(text, width):
        return text.encode("cp1251").ljust(width, b"\0")
    return field(name, 60) + field(phone, 16) + struct.pack("<i", age)


MAIN_TREE = """\
frame "Записная книжка"
  panel "Данные:"
    label "Фамилия имя отчество "
    label "Телефон "
    label "Возраст"
    text "Фамилия имя отчество"
    text "Возраст"
    text "Телефон"
  text "Записи"
    filler ""
    filler ""
      scroll bar "Записи: прокрутка по горизонтали"
    filler ""
      scroll bar "Записи: прокрутка по вертикали"
  push button "Считать"
  push button "Поиск"
  push button "Добавить"
  push button "Диаграмма"
  panel "Поиск"
    label "По возрасту "
    label "По букве"
    label "По телефону"
    text "По возрасту"
    text "По букве"
    text "По телефону"
  push button "Справка" (Справка (F1))
  push button "Выход"
  progress bar "Вывод записей"
  filler "Найти"
    label "Найти:"
    text "Найти:"
    label "Найдено"
    push button "Закрыть поиск" (Закрыть поиск (Escape))"""

CHART_TREE = """\
frame "Распределение по возрастам" (до 16: 50%, 16-25: 0%, 25-40: 50%, после 40: 0%)
  image "до 16: 50%"
  image "16-25: 0%"
  image "25-40: 50%"
  image "после 40: 0%"
  label "до 16"
  label "16-25"
  label "25-40"
  label "после 40"
  label "50%"
  label "0%"
  label "50%"
  label "0%\""""


MENU_KEY = 0xFF67  # X keysyms
ESCAPE_KEY = 0xFF1B
DOWN_KEY = 0xFF54
RETURN_KEY = 0xFF0D


def press_key(keysym):
    """A key pressed and released as the user's keyboard does, through the AT-SPI registry."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def menu_tree(accessible, depth=0):
    """One line a node: role, name, "(disabled)" for an entry that cannot be chosen, and
    each action with its key binding."""
    name = accessible.name.replace("\t", "\\t")
    line = "  " * depth + f"{accessible.getRoleName()} \"{name}\""
    if accessible.getRoleName() == "menu item" and not enabled(accessible):
        line += " (disabled)"
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        action = None
    if action:
        line += "".join(f" [{action.getName(i)}" + (f" {action.getKeyBinding(i)}" if action.getKeyBinding(i) else "") + "]"
                        for i in range(action.nActions))
    return [line] + [line for child in children(accessible) for line in menu_tree(child, depth + 1)]


def open_memo_menu(main, events):
    """Opens the text area's menu with the Menu key and returns the text area and the
    menu. events: where a listener of focus and showing events puts them. X11 only."""
    # Without a window manager no window is active; the test hands the window the
    # keyboard as one would, through the X server.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^   {MAIN}$", "windowfocus", "--sync"],
                   check=True, timeout=WAIT)
    memo = control(main, "text", "Записи")
    # Heard: the program tells of the focus, so it tells of the menu as well. (The
    # second time the text area still has the focus the first menu gave back.)
    if not fresh(memo).getState().contains(pyatspi.STATE_FOCUSED):
        memo.queryComponent().grabFocus()
        wait_for("the text area to be said focused", lambda: any(
            e.type == "object:state-changed:focused" and e.detail1 and e.source == memo for e in events))
    del events[:]
    press_key(MENU_KEY)
    menu = wait_for("the text area's menu", lambda: next(
        (e.source for e in events if e.type == "object:state-changed:showing" and e.detail1 and
         e.source.getRoleName() == "popup menu"), None))
    return memo, menu


def context_menu(application, main, listed):
    """The text area's menu, opened from the keyboard at the text cursor: the find bar,
    the entry's correction and deletion (usable only on a listed line), Qt's entries, then
    the exchange. A popup is no child of the application: a screen reader learns of it as it
    shows. listed: whether the cursor is on a listed line."""
    if os.environ.get("QT_QPA_PLATFORM") == "wayland":
        # AT-SPI makes up key presses with the X server's XTest or through GNOME's mutter;
        # weston offers neither.
        print("the text area's menu is read on X11 only", flush=True)
        return
    events = []
    listener = events.append
    kinds = ("object:state-changed:focused", "object:state-changed:showing")
    pyatspi.Registry.registerEventListener(listener, *kinds)
    try:
        memo, menu = open_memo_menu(main, events)
        shown = menu_tree(menu)
        with open("atspi-context-menu-listed.txt" if listed else "atspi-context-menu.txt", "w") as f:
            f.write("\n".join(shown) + "\n")
        print("\n".join(shown), flush=True)

        # Qt names its own entries with their shortcuts after a tab; ours say theirs as
        # the key binding of their action.
        entries = children(menu)
        names = [(e.getRoleName(), e.name.split("\t")[0]) for e in entries]
        if listed:
            # The entries just added: taking the last back comes first, named by what it
            # takes back, with its key.
            check(names[:2] == [("menu item", "Отменить добавление «Петрова Анна»"), ("separator", "")],
                  f"the menu does not begin with taking back the addition: {names}")
            action = entries[0].queryAction()
            check(enabled(entries[0]) and action.nActions > 0 and action.getKeyBinding(0) == "Ctrl+Z",
                  f"{entries[0].name} cannot be chosen or does not say Ctrl+Z")
            entries, names = entries[2:], names[2:]
        check(names[-3:] == [("separator", ""), ("menu item", "Импорт…"), ("menu item", "Экспорт…")],
              f"the menu does not end with a separator, Импорт… and Экспорт…: {names}")
        check(names[:5] == [("menu item", "Найти…"), ("separator", ""), ("menu item", "Изменить запись…"),
                            ("menu item", "Удалить запись"), ("separator", "")],
              f"the menu does not begin with Найти…, Изменить запись…, Удалить запись and separators: {names}")
        for qts in ("Копировать", "Выделить всё"):
            check(("menu item", qts) in names[5:-3], f"Qt's own entries, in Russian, do not follow: no {qts}")
        # The listing's own commands, each reached by its name, with its key where it has one.
        ours = {e.name.split("\t")[0]: e for e in entries}
        for name, keys in (("Найти повторы", None), ("Печать…", "Ctrl+P"), ("Сохранить как PDF…", None)):
            entry = ours.get(name)
            check(entry is not None and entry.getRoleName() == "menu item", f"no menu item {name}: {names}")
            action = entry.queryAction()
            check(action.nActions > 0 and (keys is None or action.getKeyBinding(0) == keys),
                  f"{name} cannot be chosen or does not say {keys}")
        # A submenu is an entry that shows a menu of its own, whose entries are there once
        # it is shown.
        order = ours.get("Упорядочить")
        check(order is not None, f"no entry Упорядочить: {names}")
        action = order.queryAction()
        shows = [i for i in range(action.nActions) if action.getName(i) == "ShowMenu"]
        check(bool(shows), f"Упорядочить shows no menu of its own: {[action.getName(i) for i in range(action.nActions)]}")
        if shows:
            action.doAction(shows[0])
            orders = ["по порядку записи", "по имени", "по возрасту"]
            wait_for("the orders in Упорядочить's menu", lambda: [
                c.name for menu in children(fresh(order)) for c in children(menu)] == orders)
            # Escape takes the submenu away first, and leaves the menu.
            press_key(ESCAPE_KEY)
            wait_for("Упорядочить's menu to close", lambda: not any(
                menu.getState().contains(pyatspi.STATE_SHOWING) for menu in children(fresh(order))))
        # Shown, and the entry's commands said usable only where the cursor's line stands
        # for an entry; the find bar opens anywhere.
        for entry, keys, usable in zip(entries[:1] + entries[2:4], ("Ctrl+F", "F2", "Ctrl+Shift+Del"),
                                       (True, listed, listed)):
            action = entry.queryAction()
            check(enabled(entry) == usable,
                  f"{entry.name} is {'enabled' if enabled(entry) else 'disabled'} on {'a listed' if listed else 'an unlisted'} line")
            check(action.nActions > 0 and action.getKeyBinding(0) == keys, f"{entry.name} does not say {keys}")
        for entry, keys in zip(entries[-2:], ("Ctrl+I", "Ctrl+E")):
            action = entry.queryAction()
            check(action.nActions > 0 and action.getName(0) == "Press" and enabled(entry),
                  f"{entry.name} cannot be chosen")
            check(action.nActions > 0 and action.getKeyBinding(0) == keys, f"{entry.name} does not say {keys}")
        press_key(ESCAPE_KEY)
        wait_for("the menu to close", lambda: any(
            e.type == "object:state-changed:showing" and not e.detail1 and e.source == menu for e in events))
        wait_for("the focus back in the text area", lambda: fresh(memo).getState().contains(pyatspi.STATE_FOCUSED))
    finally:
        pyatspi.Registry.deregisterEventListener(listener, *kinds)


def showing(accessible):
    return fresh(accessible).getState().contains(pyatspi.STATE_SHOWING)


# What the find bar lists for a text put in its field, and what its count label is named
# then. Of the book: Иванов Иван Иванович, Петрова Анна.
FIND_CASES = [
    # The keys of "петров" on the Latin layout.
    ("gtnhjd", "Найдено: 1", "Петрова Анна\tТел: 7654321\tВозраст: 12"),
    ("ан", "Найдено: 2", "Иванов Иван Иванович\tТел: 123-45-67\tВозраст: 30\nПетрова Анна\tТел: 7654321\tВозраст: 12"),
    ("Сидоров", "Не найдено", ""),
]


def find_bar(main):
    """The find bar opened from the text area's menu (Найти…), its field found by its
    label's name and filled through EditableText, the count read from its label's name,
    which the program announces as it changes; then Escape closes the bar, the focus goes
    back to the text area and the window's tree is as before."""
    if os.environ.get("QT_QPA_PLATFORM") == "wayland":
        # The bar opens from the keyboard: Ctrl+F or the Menu key, which weston cannot
        # make up (see context_menu).
        print("the find bar is driven on X11 only", flush=True)
        return
    events = []
    listener = events.append
    kinds = ("object:state-changed:focused", "object:state-changed:showing",
             "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(listener, *kinds)
    try:
        memo, menu = open_memo_menu(main, events)
        # Chosen from the keyboard: the menu's first entry of its own. (The entry's own Press action
        # triggers it and leaves the menu open, which then takes the next Escape.)
        # After the book's undo and its separator when there is a change to take back.
        first = 2 if children(menu)[0].name.startswith("Отменить ") else 0
        check(children(menu)[first].name.split("\t")[0] == "Найти…", "the menu's first entry is not Найти…")
        for _ in range(1 + first // 2):
            press_key(DOWN_KEY)
        press_key(RETURN_KEY)
        wait_for("the menu to close", lambda: any(
            e.type == "object:state-changed:showing" and not e.detail1 and e.source == menu for e in events))
        field = control(main, "text", "Найти:")
        wait_for("the find field shown and focused", lambda: showing(field) and
                 fresh(field).getState().contains(pyatspi.STATE_FOCUSED))
        memo_text = text_of(memo)
        for text, count, lines in FIND_CASES:
            del events[:]
            put_text(field, text)
            label = wait_for(f"a label named \"{count}\" for {text}", lambda: next(
                (c for c in descendants(main) if c.getRoleName() == "label" and c.name == count), None))
            check(showing(label), f"the count \"{count}\" is not shown")
            wait_for(f"the lines {text} finds", lambda: text_of(memo) != memo_text)
            memo_text = text_of(memo)
            print(f"Записи after {text!r} in Найти:", repr(memo_text), flush=True)
            check(memo_text == lines, f"{text!r} lists {memo_text!r}, not {lines!r}")
            # Said, not only there to be read: the label's new name was announced. (The
            # event's any_data comes through pyatspi as an accessible, not the name.)
            wait_for(f"the announcement of \"{count}\"", lambda: any(
                e.type == "object:property-change:accessible-name" and e.source == label for e in events))
        press_key(ESCAPE_KEY)
        wait_for("the find bar to close", lambda: not showing(field))
        wait_for("the focus back in the text area", lambda: fresh(memo).getState().contains(pyatspi.STATE_FOCUSED))
        shown = "\n".join(tree(main))
        check(shown == MAIN_TREE, "the main window's tree after the find bar closed differs from the first:\n" + shown)
    finally:
        pyatspi.Registry.deregisterEventListener(listener, *kinds)


def drive(application, when_both_shown):
    main = wait_for("the main window", lambda: window(application, MAIN))
    shown = "\n".join(tree(main))
    print(shown, flush=True)
    check(shown == MAIN_TREE, "the main window's tree differs from:\n" + MAIN_TREE)
    # The start-up warning stands for no entry.
    context_menu(application, main, False)

    name = control(main, "text", "Фамилия имя отчество")
    phone = control(main, "text", "Телефон")
    age = control(main, "text", "Возраст")
    add = control(main, "push button", "Добавить")
    entries = [("Иванов Иван Иванович", "123-45-67", 30), ("Петрова Анна", "7654321", 12)]
    for i, (n, p, a) in enumerate(entries):
        put_text(name, n)
        put_text(phone, p)
        put_text(age, str(a))
        press(add)
        wait_for(f"entry {i + 1} in the book",
                 lambda: os.path.getsize("NoteBook.dat") == 80 * (i + 1) if os.path.exists("NoteBook.dat") else False)

    memo = control(main, "text", "Записи")
    press(control(main, "push button", "Считать"))
    listing = "Иванов Иван Иванович\tТел: 123-45-67\tВозраст: 30\nПетрова Анна\tТел: 7654321\tВозраст: 12"
    wait_for("the listing", lambda: text_of(memo) == listing)
    print("Записи after Считать:", repr(text_of(memo)), flush=True)
    # The cursor at the listing's start, on the first entry's line.
    context_menu(application, main, True)
    find_bar(main)

    find = control(main, "push button", "Поиск")
    by_age = control(main, "text", "По возрасту")
    by_letter = control(main, "text", "По букве")
    by_phone = control(main, "text", "По телефону")
    check(not enabled(find), "Поиск is enabled before any criterion")
    put_text(by_phone, "7654321")
    wait_for("Поиск enabled by the phone put in", lambda: enabled(find))
    press(find)
    wait_for("the phone's entry", lambda: text_of(memo) == "Петрова Анна\tТел: 7654321\tВозраст: 12")
    print("Записи after Поиск by phone:", repr(text_of(memo)), flush=True)
    # Another field's text, inserted, becomes the criterion and empties the phone field.
    by_letter.queryEditableText().insertText(0, "И", 1)
    wait_for("the phone field emptied", lambda: text_of(by_phone) == "")
    check(text_of(by_age) == "", "the age field is not empty")
    press(find)
    wait_for("the letter's entry", lambda: text_of(memo) == "Иванов Иван Иванович\tТел: 123-45-67\tВозраст: 30")
    print("Записи after Поиск by letter:", repr(text_of(memo)), flush=True)

    press(control(main, "push button", "Диаграмма"))
    chart = wait_for("the chart window", lambda: window(application, CHART))
    shown = "\n".join(tree(chart))
    print(shown, flush=True)
    check(shown == CHART_TREE, "the chart window's tree differs from:\n" + CHART_TREE)
    if when_both_shown:
        subprocess.run(when_both_shown, shell=True, check=True, timeout=WAIT)

    press(control(main, "push button", "Справка"))
    help_window = wait_for("the help window", lambda: window(application, HELP))
    check(help_window.getRoleName() == "frame", f"the help window is a {help_window.getRoleName()}")
    help_text = text_of(control(help_window, "text", "Текст справки"))
    print(f"frame \"{HELP}\": text \"Текст справки\" of {len(help_text)} characters", flush=True)
    check("Диаграмма" in help_text, "the help text does not tell of the chart")
    for bar in ("вертикали", "горизонтали"):
        control(help_window, "scroll bar", f"Текст справки: прокрутка по {bar}")

    book = record(*entries[0]) + record(*entries[1])
    put_text(age, "abc")
    press(add)
    box = wait_for("the error box", lambda: next(
        (w for w in children(application) if w.name == MAIN and w.getRoleName() != "frame"), None))
    said = [c.name for c in descendants(box) if c.getRoleName() == "label" and c.name]
    print(f"{box.getRoleName()} \"{box.name}\":", said, flush=True)
    check("'abc' is not a valid integer value." in said, "the error box does not say 'abc' is not a valid integer value.")
    press(control(box, "push button", "OK"))
    wait_for("the error box to close", lambda: box not in children(application) or
             not fresh(box).getState().contains(pyatspi.STATE_SHOWING))

    with open("NoteBook.dat", "rb") as f:
        written = f.read()
    check(written == book, f"NoteBook.dat holds {written!r}, not {book!r}")


def drive_in_english(application):
    """The names a screen reader announces on an English desktop."""
    main = wait_for("the main window", lambda: window(application, "Address Book"))
    print("\n".join(tree(main)), flush=True)
    for role, name in [("text", "Full name"), ("text", "Phone"), ("text", "Age"), ("text", "By age"),
                       ("text", "By letter"), ("text", "By phone"), ("text", "Entries"), ("push button", "Read"),
                       ("push button", "Find"), ("push button", "Chart"), ("push button", "Help"),
                       ("push button", "Exit")]:
        check(any(c.getRoleName() == role and c.name == name for c in descendants(main)),
              f"no {role} named {name} in the main window")
    memo = control(main, "text", "Entries")
    check(text_of(memo) == "The file NoteBook.dat does not exist", f"the text area says {text_of(memo)!r}")
    put_text(control(main, "text", "Full name"), "Иванов Иван")
    put_text(control(main, "text", "Phone"), "123-45-67")
    put_text(control(main, "text", "Age"), "30")
    press(control(main, "push button", "Add"))
    wait_for("the entry in the book", lambda: os.path.exists("NoteBook.dat") and os.path.getsize("NoteBook.dat") == 80)
    press(control(main, "push button", "Read"))
    wait_for("the listing", lambda: text_of(memo) == "Иванов Иван\tTel: 123-45-67\tAge: 30")
    press(control(main, "push button", "Chart"))
    chart = wait_for("the chart window", lambda: window(application, "Ages in the book"))
    shown = "\n".join(tree(chart))
    print(shown, flush=True)
    for group in ("to 16", "16-25", "25-40", "over 40"):
        check(any(c.name == group for c in descendants(chart)), f"no label {group} in the chart window")
    with open("NoteBook.dat", "rb") as f:
        written = f.read()
    # The book's bytes are the same in every language.
    check(written == record("Иванов Иван", "123-45-67", 30), f"NoteBook.dat holds {written!r}")


def main():
    program = sys.argv[1]
    english = os.environ.get("ATSPI_LANGUAGE") == "en"
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    if english:
        env["LANGUAGE"] = "en"
    with open("program.err", "w") as err:
        process = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err)
    try:
        application = wait_for("the program on the AT-SPI bus", lambda: next(
            (a for a in children(pyatspi.Registry.getDesktop(0)) if a.name == "notebook"), None))
        if english:
            drive_in_english(application)
        else:
            drive(application, sys.argv[2] if len(sys.argv) > 2 else None)
    except Exception as e:  # noqa: BLE001 -- any failure is the test's failure
        check(False, f"{type(e).__name__}: {e}")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            code = process.wait(WAIT)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
            check(False, "the program did not end on SIGTERM")
    check(code == 0, f"the program exited with {code}")
    with open("program.err") as err:
        said = err.read()
    check(said == "", "the program wrote to stderr:\n" + said)
    if failures:
        sys.exit(f"{len(failures)} check(s) failed")
    print("the program answered AT-SPI as a screen reader uses it")


if __name__ == "__main__":
    main()
