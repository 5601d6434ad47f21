#pragma once
// An entry of the book as a vCard 3.0 card: UTF-8, CRLF line ends, lines folded at
// 75 octets, values escaped.

#include "store/NoteRecord.h"
#include "text/TextBuffer.h"


// The card's NOTE tells the age to people, X-NOTEBOOK-AGE to the book: "Возраст: 46".
inline constexpr char kAgeNote[] = "Возраст: ";

class VCardWriter {
public:
    // Appends the card of the record to out; with a uid, the card carries it (UID), as a
    // card kept in step with other devices does.
    void append(TextBuffer& out, const NoteRecord& record, std::string_view uid = {});

    // One line of a card as append writes it, for a card changed in a few lines
    // (CardEdit.h): the property's name as the card has it (group and parameters too),
    // then ":" and the value. fold: at 75 octets, as vCard 3.0 and 4.0 fold; 2.1 would
    // keep the blank of a fold in the value, and its lines are not folded.
    // The book's Windows-1251 field as a text value, escaped.
    void appendText(TextBuffer& out, std::string_view name, std::string_view field, bool fold = true);
    // The book's name as N's parts: surname, given name, the rest as additional names.
    void appendNameParts(TextBuffer& out, std::string_view name, std::string_view fio, bool fold = true);
    // A value already spelled for the card (a number, a date), as it stands.
    void appendValue(TextBuffer& out, std::string_view name, std::string_view value, bool fold = true);

private:
    TextBuffer value_;  // a value being spelled, kept for its memory
};
