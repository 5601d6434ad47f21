#pragma once
// A contact's card changed where the book changed its entry, and nowhere else.
//
// The book holds a name, a phone and an age; the card on a phone or a server holds far
// more: other numbers with their kinds, e-mail, addresses, a birthday, notes, a photo,
// groups (item1.TEL with item1.X-ABLabel), other programs' properties. A correction in
// the book replaces only the lines that hold what it changed:
// - the name: FN, and N unless its parts still give the new name;
// - the phone: the TEL the import takes the entry's phone from (VCardReader.h), its
//   group and parameters kept; none when the book's phone is now empty;
// - the age: X-NOTEBOOK-AGE, and the NOTE the book writes of it ("Возраст: 46"); a BDAY
//   whose year no longer gives the age gets the year that does, its month and day kept
//   (a 29 February in a year without one: the birthday without its year, --MMDD).
// Every other line stays byte for byte, in its order and with its line end; what the
// card lacked (FN, N, TEL, X-NOTEBOOK-AGE) is added before END:VCARD. A changed line is
// written as the export writes it, in UTF-8 (a 2.1 card's with CHARSET=UTF-8, unfolded).
// A changed card whose values are in a code page that no CHARSET= names does not rest
// on the judgement of that code page (FileEncoding.h) any more, which its new lines
// could tip: those values say the same in UTF-8 (a 2.1 card's with CHARSET=UTF-8), or
// keep their bytes with the code page named (quoted-printable ones, and those it does
// not read).
// A card the book wrote itself comes out as the export would write it afresh.

#include "Birthday.h"
#include "store/NoteRecord.h"

#include <optional>
#include <string>
#include <vector>

struct EditedCard {
    std::string bytes;                       // the card to be written
    bool name = false, phone = false, age = false;  // what changed
    bool changed() const { return name || phone || age; }
    // What the change did beyond the fields, in Russian: a birthday moved or without
    // its year.
    std::vector<std::string> notes;
};

// The card in the file made to say what the record says, where it says otherwise than
// was, the entry the import makes of the card. nullopt when the file is not one card
// the import reads whole, holds zero bytes, has a value in a code page whose name
// cannot be put beside it, or would, changed, read as another entry than the export's
// card of record does (odd bytes whose reading new lines tip): the caller leaves such a
// card alone.
// Throws EInOutError when the file cannot be read.
std::optional<EditedCard> editCard(const std::string& file, const NoteRecord& was, const NoteRecord& record,
                                   const CalendarDay& today);
