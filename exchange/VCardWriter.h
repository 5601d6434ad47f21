#pragma once
// An entry of the book as a vCard 3.0 card: UTF-8, CRLF line ends, lines folded at
// 75 octets, values escaped.

#include "store/NoteRecord.h"

#include <string>

class VCardWriter {
public:
    // Appends the card of the record to out.
    void append(std::string& out, const NoteRecord& record);

private:
    void appendLine(std::string& out, std::string_view name, std::string_view value);

    std::string value_;  // a value being spelled, kept for its memory
};
