"""The cards of a vCard file as python3-vobject reads them, one line a card: the FN value
and the TEL values, separated by tabs. Exits with 3 when vobject cannot read the file.

Usage: vobject-cards.py FILE
"""
import sys

import vobject

try:
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8")
    cards = list(vobject.readComponents(text))
except Exception as e:  # any failure of the outside reader means: it does not read this file
    print(type(e).__name__, e, file=sys.stderr)
    sys.exit(3)
for card in cards:
    fn = card.fn.value if hasattr(card, "fn") else ""
    tels = [tel.value for tel in card.contents.get("tel", [])]
    print("\t".join([fn] + tels).replace("\n", " "))
