#pragma once
// The book as lines of text, one per entry: name, tab, "Тел: " phone, tab,
// "Возраст: " age. Lines are Windows-1251 text without a line break.

#include "store/NoteFile.h"

#include <string>
#include <string_view>

// What stands before the phone and before the age in a line.
inline constexpr std::u16string_view kTelLabel = u"\tТел: ";
inline constexpr std::u16string_view kVozrLabel = u"\tВозраст: ";

// Appends the line of one record to out, whole, whatever the fields hold.
void appendRecordLine(std::string& out, const NoteRecord& record);

std::string formatRecordLine(const NoteRecord& record);

// The Read command: calls addLine(const std::string&) with the line of every record
// of the book, in file order.
template <class LineSink>
void listAll(LineSink&& addLine)
{
    std::string line;
    forEachRecord([&](const NoteRecord& record) {
        line.clear();
        appendRecordLine(line, record);
        addLine(line);
    });
}
