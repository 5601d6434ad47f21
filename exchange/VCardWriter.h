#pragma once
// An entry of the book as a vCard 3.0 card: UTF-8, CRLF line ends, lines folded at
// 75 octets, values escaped.

#include "store/NoteRecord.h"
#include "text/TextBuffer.h"


class VCardWriter {
public:
    // Appends the card of the record to out; with a uid, the card carries it (UID), as a
    // card kept in step with other devices does.
    void append(TextBuffer& out, const NoteRecord& record, std::string_view uid = {});

private:
    void appendLine(TextBuffer& out, std::string_view name, std::string_view value);

    TextBuffer value_;  // a value being spelled, kept for its memory
};
