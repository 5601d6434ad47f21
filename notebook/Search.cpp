#include "Search.h"

#include "runtime/SysUtils.h"

#include <algorithm>

SearchCriterion::SearchCriterion(int findMode, std::string_view text)
    : mode_(findMode)
{
    switch (mode_) {
    case kFindAge:
        ageText_ = text;
        break;
    case kFindLetter:
        // The first byte of the name against the first of the field, zero when it is empty.
        letter_ = text.empty() ? '\0' : text.front();
        break;
    case kFindPhone:
        preparePhone(Trim(text));
        break;
    default:
        break;
    }
}

void SearchCriterion::convertAge()
{
    // Converted once, at the first record tested: the text cannot change meanwhile.
    age_ = StrToInt(ageText_);
    ageKnown_ = true;
}

void SearchCriterion::preparePhone(std::string_view phone)
{
    // A stored phone ends at its first zero byte and fills at most the field, so a
    // criterion with a zero byte in it or longer than the field matches nothing.
    if (phone.size() > sizeof(NoteRecord::tel) || phone.find('\0') != std::string_view::npos) {
        mode_ = kFindNone;
        return;
    }
    unsigned char pattern[16] = {}, mask[16] = {};
    std::memcpy(pattern, phone.data(), phone.size());
    // The terminator, unless the phone fills the field (a file made elsewhere may lack it).
    const size_t compared = std::min(phone.size() + 1, sizeof pattern);
    std::memset(mask, 0xFF, compared);
    std::memcpy(phone_, pattern, sizeof pattern);
    std::memcpy(mask_, mask, sizeof mask);
}
