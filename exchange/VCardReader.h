#pragma once
// The cards of a vCard file (2.1, 3.0 or 4.0) as entries. The name is FN, else N, else
// NICKNAME, ORG or EMAIL, which is told. The phone is the TEL marked preferred, else the
// first mobile, else the first voice number; a fax or pager only when it is the only one.
// The age is X-NOTEBOOK-AGE, the book's own, as it stands; else the full years since
// BDAY on the given day; a birthday that gives no usable age is told and leaves it
// unknown. A line that is no property (no colon) is left out and told; the card is stored
// from the rest.

#include "Birthday.h"
#include "ImportedEntry.h"
#include "text/InputLines.h"

#include <functional>
#include <string_view>

// Whether the line opens a card: how a vCard file is told from a CSV one.
bool opensCard(std::string_view line);

struct Property;

// Hands each card over as an entry, in file order; a line outside any card comes as an
// entry with only a problem. seen, when given, is shown each property of a card as it is
// read (BEGIN and END too), with its whole content line once folded and softly broken
// lines are joined, and the last line of the file that line takes: how a card is
// changed in a few of its lines (CardEdit.h).
//
// What the book cannot hold of a card is counted by kind (ContactRoles: propertyRole):
// the numbers beside the stored one, each once; the addresses (its ADRs, or its LABELs
// when more); every other property with a value but those that gave the name and this
// program's own note of the age beside X-NOTEBOOK-AGE. nameLeftBehind: each piece is
// named too.
using PropertySeen = std::function<void(const Property&, std::string_view contentLine, size_t lastLine)>;
void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take, const PropertySeen& seen = {},
                bool nameLeftBehind = false);
