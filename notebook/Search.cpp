#include "Search.h"

#include "platform/SysUtils.h"

SearchCriterion::SearchCriterion(int findMode, std::string_view text)
    : mode_(findMode)
{
    switch (mode_) {
    case kFindAge:
        text_ = text;
        break;
    case kFindLetter:
        // The first byte of the name against the first of the field, zero when it is empty.
        text_.assign(1, text.empty() ? '\0' : text.front());
        break;
    case kFindPhone:
        text_ = Trim(text);
        break;
    default:
        break;
    }
}

bool SearchCriterion::matches(const NoteRecord& record)
{
    switch (mode_) {
    case kFindAge:
        // Converted once, at the first record tested: the text cannot change meanwhile.
        if (!age_) age_ = StrToInt(text_);
        return record.vozr == *age_;
    case kFindLetter:
        return record.fio[0] == text_[0];
    case kFindPhone:
        return fieldText(record.tel) == text_;
    default:
        return false;
    }
}
