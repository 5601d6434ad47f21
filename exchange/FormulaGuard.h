#pragma once
// The apostrophe that keeps a CSV field from running as a formula when a spreadsheet
// opens the file (OWASP's advice against CSV injection). Spreadsheets take a cell that
// begins with "=", "+", "-" or "@" as a formula, and some strip a tab or a carriage return
// in front first, so a name that came from someone else's vCard, such as
// =HYPERLINK("http://…/?"&A1,"…"), would run when the export is opened. Such a field is
// written with an apostrophe in front, and the spreadsheet shows it as text, apostrophe
// and all. A field that begins with an apostrophe gets one more, so that the import,
// which drops one apostrophe in front of any of these characters or another apostrophe,
// gives back every field as it was written.
//
// The characters are ASCII, the same byte in Windows-1251 and in UTF-8, so the writer asks
// of the book's bytes and the reader of the file's text alike.

#include <string_view>

namespace csv {

// Whether a field that begins with the character is written with an apostrophe in front.
constexpr bool guardedStart(char c)
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r' || c == '\'';
}

constexpr bool needsApostrophe(std::string_view field)
{
    return !field.empty() && guardedStart(field.front());
}

// Whether the phone is a number and nothing else: digits, blanks, hyphens, dots and
// brackets after at most one "+" in front. No spreadsheet runs it, and it is written as it
// is ("+7 (912) 345-67-89", "-1"), the apostrophe left to fields that could be formulas.
constexpr bool plainPhone(std::string_view phone)
{
    if (phone.starts_with('+')) phone.remove_prefix(1);
    for (const char c : phone)
        if (!((c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '(' || c == ')' || c == '[' ||
              c == ']'))
            return false;
    return true;
}

// The field as it was before the export put an apostrophe in front of it; any other field
// as it is.
constexpr std::string_view withoutApostrophe(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '\'' && guardedStart(field[1])) field.remove_prefix(1);
    return field;
}

} // namespace csv
