#pragma once
// The cards of a vCard file (2.1, 3.0 or 4.0) as entries: the name from FN, or from N
// when FN is missing or empty; the phone from the first preferred TEL, else the first;
// the age from X-NOTEBOOK-AGE, else the full years since BDAY on the given day.

#include "Birthday.h"
#include "ImportedEntry.h"
#include "InputLines.h"

#include <functional>
#include <string_view>

// Whether the line opens a card: how a vCard file is told from a CSV one.
bool opensCard(std::string_view line);

// Hands each card over as an entry, in file order; a line outside any card comes as an
// entry with only a problem.
void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take);
