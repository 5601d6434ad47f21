#pragma once
// Finding entries by one criterion: exact age, first letter of the name, or exact phone.

#include "store/NoteFile.h"

#include <optional>
#include <string>
#include <string_view>

// The criterion in force, as the main window keeps it.
enum FindMode : int {
    kFindNone = 0,
    kFindAge = 1,
    kFindLetter = 2,
    kFindPhone = 3,
};

// Tests records against the criterion of a search field's text. The letter and phone
// texts are Windows-1251; the age text is quoted as it is in the error of a bad age, so it
// comes as the user saw it (UTF-8): only its ASCII digits matter.
class SearchCriterion {
public:
    SearchCriterion(int findMode, std::string_view text);

    // Throws EConvertError for an age text that is not an integer; that is only found out
    // when a record is tested, so an empty book never reports it.
    bool matches(const NoteRecord& record);

private:
    int mode_;
    std::string text_;
    std::optional<int32_t> age_;
};

// Calls visit(const NoteRecord&) for each matching record of the book, in file order.
template <class Visitor>
void findRecords(int findMode, std::string_view text, Visitor&& visit)
{
    SearchCriterion criterion(findMode, text);
    forEachRecord([&](const NoteRecord& record) {
        if (criterion.matches(record)) visit(record);
    });
}
