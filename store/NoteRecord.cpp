/*
 * Builds the fixed-size record the book stores: the age text is parsed first, then each text is
 * checked for fit and copied into a zeroed record.
 */
#include "NoteRecord.h"

#include "runtime/SysUtils.h"

#include <cstring>

namespace {

template <size_t N>
void putText(char (&field)[N], std::string_view text, const char* what)
{
    // A zero byte inside the text would end it early when read back.
    if (text.size() >= N || text.find('\0') != std::string_view::npos)
        throw Exception(std::string(what) + " не помещается в запись: не больше " +
                        IntToStr(N - 1) + " знаков и без нулевых символов");
    // Writes no terminator: the record must arrive zeroed, and since at most N - 1 bytes are
    // copied (59 for fio), a zero byte always follows.
    std::memcpy(field, text.data(), text.size());
}

} // namespace

NoteRecord makeRecord(std::string_view fio, std::string_view tel, int32_t vozr)
{
    NoteRecord record{};
    putText(record.fio, fio, "Фамилия имя отчество");
    putText(record.tel, tel, "Телефон");
    record.vozr = vozr;
    return record;
}

NoteRecord buildRecord(std::string_view fio, std::string_view tel, std::string_view vozrText)
{
    return makeRecord(fio, tel, StrToInt(vozrText));
}
