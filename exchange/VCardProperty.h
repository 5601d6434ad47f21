#pragma once
// One content line of a vCard, "group.NAME;param=value;...:value", and its value made
// into text: the transfer encoding undone (quoted-printable), the character set
// converted (any that iconv knows), the escapes undone.

#include "ImportedEntry.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whether the two are the same but for the case of Latin letters.
bool sameLetters(std::string_view a, std::string_view b);
bool startsWithLetters(std::string_view text, std::string_view prefix);

// A property as its content line has it: views of the line, valid while the line is.
struct Property {
    size_t line = 0;
    std::string_view name;  // without its group
    std::vector<std::pair<std::string_view, std::string_view>> params;
    std::string_view value;  // as written: still encoded and escaped
    // What the file's lines that are not UTF-8 are in (oddLinesCodePage, FileEncoding.h),
    // for a value without CHARSET= that is not UTF-8: a code page, "UTF-8" (they are
    // faults), or empty when every line is UTF-8.
    std::string_view fileCharset;

    // The length first, in line: most names asked about are not this one.
    bool is(std::string_view wanted) const { return name.size() == wanted.size() && sameLetters(name, wanted); }
    const std::string_view* param(std::string_view key) const;
    // Each of the comma-separated values of every parameter of that name.
    template <class Visit>
    void forEachListed(std::string_view key, Visit&& visit) const
    {
        for (const auto& [k, v] : params) {
            if (!sameLetters(k, key)) continue;
            for (std::string_view rest = v;;) {
                const size_t comma = rest.find(',');
                visit(rest.substr(0, comma));
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
    }
    // The name in capitals, as problems tell it.
    std::string shownName() const;
};

// Whether a TEL's value is a URI ("tel:+7-916-555-00-11"): as VALUE= says, else as the
// card's version has it (vCard 4.0 would have every phone a URI, and not every writer of
// it says VALUE=uri; 2.1 and 3.0 know TEL as text).
bool phoneIsUri(const Property& tel, bool version4);

// Splits the line into the property; false when there is no colon.
bool parseContentLine(std::string_view line, Property& property);

// The value as UTF-8 text, still escaped, in text: where it lies, or in scratch when it
// needed decoding. false with the problem added when it cannot be decoded. Whether it
// is valid UTF-8 is for the check of the entry to tell. A value without CHARSET= is
// UTF-8 when it is valid UTF-8 (a code page next to never forms it by chance), else in
// the file's code page (left as it is when the file is UTF-8 with faults); where the
// file has none (its 8-bit text is all quoted-printable) in the code page judged from
// the value itself, which note says. A value that CHARSET= calls
// another character set but that is UTF-8 beyond ASCII is read as UTF-8, and note, when
// given, says so: a server that takes in an old phone's card writes its text back in
// UTF-8 and keeps the label (Radicale does), and text in a code page such as
// Windows-1251 is practically never valid UTF-8.
bool decodedValue(const Property& property, std::string& scratch, std::string_view& text,
                  std::vector<Problem>& problems, std::string* note = nullptr);

// Undoes the escapes of a text value: \\ \, \; \: and \n or \N for a line break.
void unescape(std::string_view text, std::string& out);

// The first of the value's components (up to an unescaped ";" or ","), still escaped.
std::string_view firstComponent(std::string_view value);

// N as one name: surname, given names, additional names, each list joined by blanks.
std::string joinedName(std::string_view n);

// A structured value (ADR, ORG) as one text: its components up to ";", each unescaped,
// the empty ones left out, joined by ", ".
std::string joinedComponents(std::string_view value);
