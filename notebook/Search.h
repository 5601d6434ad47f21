#pragma once
// Finding entries by one criterion: exact age, first letter of the name, or exact phone.

#include "store/NoteFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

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
    // Inline and branch-light: it runs once per record of the book.
    bool matches(const NoteRecord& record)
    {
        switch (mode_) {
        case kFindAge:
            if (!ageKnown_) convertAge();
            return record.vozr == age_;
        case kFindLetter:
            return record.fio[0] == letter_;
        case kFindPhone:
            return phoneMatches(record.tel);
        default:
            return false;
        }
    }

private:
    void convertAge();
    void preparePhone(std::string_view phone);

    // The stored phone up to its terminator equals the criterion: the criterion's bytes
    // and, when it is shorter than the field, the zero byte after them; the bytes past
    // the terminator are masked off.
    bool phoneMatches(const char (&tel)[16]) const
    {
        uint64_t low, high;
        std::memcpy(&low, tel, 8);
        std::memcpy(&high, tel + 8, 8);
        return (((low ^ phone_[0]) & mask_[0]) | ((high ^ phone_[1]) & mask_[1])) == 0;
    }

    int mode_;
    std::string ageText_;
    bool ageKnown_ = false;
    int32_t age_ = 0;
    char letter_ = 0;
    uint64_t phone_[2] = {};
    uint64_t mask_[2] = {};
};

// Calls visit(const NoteRecord&) for each matching record of the book, in file order, or
// visit(const NoteRecord&, uint64_t) with the record's place in the book (0 for the first).
template <class Visitor>
void findRecords(int findMode, std::string_view text, Visitor&& visit)
{
    SearchCriterion criterion(findMode, text);
    uint64_t index = 0;
    forEachRecord([&](const NoteRecord& record) {
        if (criterion.matches(record)) {
            if constexpr (std::is_invocable_v<Visitor&, const NoteRecord&, uint64_t>)
                visit(record, index);
            else
                visit(record);
        }
        ++index;
    });
}
