#include "NoteRecord.h"

#include "runtime/SysUtils.h"
#include "runtime/Translation.h"

#include <cstring>

namespace {

template <size_t N>
void putText(char (&field)[N], std::string_view text, const char* refusal)
{
    // A zero byte inside the text would end it early when read back.
    if (text.size() >= N || text.find('\0') != std::string_view::npos)
        throw Exception(textf(refusal, {IntToStr(N - 1)}));
    std::memcpy(field, text.data(), text.size());
}

} // namespace

NoteRecord makeRecord(std::string_view fio, std::string_view tel, int32_t vozr)
{
    NoteRecord record{};
    putText(record.fio, fio, N_("Фамилия имя отчество не помещается в запись: не больше %s знаков и без нулевых символов"));
    putText(record.tel, tel, N_("Телефон не помещается в запись: не больше %s знаков и без нулевых символов"));
    record.vozr = vozr;
    return record;
}

NoteRecord buildRecord(std::string_view fio, std::string_view tel, std::string_view vozrText)
{
    return makeRecord(fio, tel, StrToInt(vozrText));
}
