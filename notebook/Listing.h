#pragma once
// The line of one entry: name, tab, "Тел: " phone, tab, "Возраст: " age in decimal.
// This is the one place that says so; the Windows-1251 line and the window's text are
// both written from it. The line is what the window shows, so its labels speak the
// window's language; no file is written from it.

#include "store/NoteRecord.h"

#include <charconv>
#include <iterator>
#include <string>
#include <string_view>

// What stands before the phone and before the age in a line: a tab, the word ("Тел:",
// "Возраст:" or its translation, chosen at the first call) and a blank; never longer than
// kLongestLabel.
std::u16string_view telLabel();
std::u16string_view vozrLabel();
inline constexpr size_t kLongestLabel = 24;

// The longest decimal age, -2147483648.
inline constexpr size_t kLongestAge = 11;

// Hands the parts of the record's line to out, in order: field(bytes) for the name and
// the phone (Windows-1251, up to the terminator or the field's end), label(text) for the
// two labels, digits(text) for the age.
template <class Out>
void writeRecordLine(const NoteRecord& record, Out& out)
{
    out.field(fieldText(record.fio));
    out.label(telLabel());
    out.field(fieldText(record.tel));
    out.label(vozrLabel());
    char age[kLongestAge];
    const char* end = std::to_chars(std::begin(age), std::end(age), record.vozr).ptr;
    out.digits(std::string_view(age, static_cast<size_t>(end - age)));
}

// The line as Windows-1251 text, without a line break, the fields' bytes as stored.
std::string formatRecordLine(const NoteRecord& record);
